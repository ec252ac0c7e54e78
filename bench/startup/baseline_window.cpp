// The baselines of the startup benchmark: the least a Qt Widgets program does
// to show a window of the main window's size, empty, or (with
// BASELINE_WITH_TEXT) holding one bold and one regular label, so that the
// cost of the first text (font configuration, two faces) is measured apart.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("baseline"));
  window.resize(1020, 740);
#ifdef BASELINE_WITH_TEXT
  auto* layout = new QVBoxLayout(&window);
  auto* heading = new QLabel(QStringLiteral("Heading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addWidget(new QLabel(QStringLiteral("A line of regular text.")));
  layout->addStretch();
#endif
  window.show();
  return app.exec();
}
