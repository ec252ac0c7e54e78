#include "clientui/widgets/accordion.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace clientui {

namespace {

// A flat header that also answers Enter and Return, which a tool button
// ignores by itself (Space it handles already).
class AccordionHeader : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
      if (!event->isAutoRepeat()) click();
      event->accept();
      return;
    }
    QToolButton::keyPressEvent(event);
  }
};

}  // namespace

Accordion::Accordion(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(2);
}

int Accordion::addItem(const QString& title, QWidget* detail) {
  const int index = count();
  auto* header = new AccordionHeader(this);
  // A button reads '&' as a mnemonic marker; doubled it shows as itself.
  QString shown = title;
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  header->setText(shown);
  header->setAccessibleName(title);
  header->setCheckable(true);
  header->setChecked(false);
  header->setAutoRaise(true);
  header->setArrowType(Qt::RightArrow);
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setFocusPolicy(Qt::StrongFocus);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  detail->setParent(this);
  detail->hide();

  layout_->addWidget(header);
  layout_->addWidget(detail);
  items_.push_back({title, header, detail});

  connect(header, &QToolButton::toggled, this, [this, index](bool open) {
    const Item& item = items_[static_cast<std::size_t>(index)];
    item.header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    item.detail->setVisible(open);
    emit itemToggled(index, open);
  });
  return index;
}

QString Accordion::itemTitle(int index) const {
  return items_.at(static_cast<std::size_t>(index)).title;
}

QWidget* Accordion::detail(int index) const {
  return items_.at(static_cast<std::size_t>(index)).detail;
}

QToolButton* Accordion::header(int index) const {
  return items_.at(static_cast<std::size_t>(index)).header;
}

bool Accordion::isOpen(int index) const { return header(index)->isChecked(); }

void Accordion::setOpen(int index, bool open) { header(index)->setChecked(open); }

}  // namespace clientui
