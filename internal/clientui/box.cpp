#include "clientui/box.h"

#include <QLayout>
#include <QLayoutItem>
#include <QWidget>

namespace clientui {

void clearBox(QWidget* box) {
  QLayout* layout = box->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace clientui
