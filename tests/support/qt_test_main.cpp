#include <gtest/gtest.h>

#include <QApplication>

// Widget tests share one application object on the main thread.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
