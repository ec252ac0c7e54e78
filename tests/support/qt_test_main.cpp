#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

// Widget tests share one application object on the main thread. They run
// offscreen unless the environment names another platform (the real-window
// tests run under Xvfb with xcb).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
