#include "clientui/widgets/fit_screen.h"

#include <QScreen>
#include <QWidget>

namespace clientui {

void fitToScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (!screen) return;
  window->resize(window->size().boundedTo(screen->availableGeometry().size()));
}

}  // namespace clientui
