#include "clientui/widgets/card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace clientui {

Card::Card(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent)
    : QFrame(parent), content_(content) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);

  titleLabel_ = new QLabel(title);
  titleLabel_->setTextFormat(Qt::PlainText);
  QFont titleFont = titleLabel_->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  titleLabel_->setFont(titleFont);

  subtitleLabel_ = new QLabel(subtitle);
  subtitleLabel_->setTextFormat(Qt::PlainText);

  layout->addWidget(titleLabel_);
  layout->addWidget(subtitleLabel_);
  if (content_) layout->addWidget(content_);
}

QString Card::title() const { return titleLabel_->text(); }
QString Card::subtitle() const { return subtitleLabel_->text(); }

}  // namespace clientui
