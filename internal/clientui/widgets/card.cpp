#include "clientui/widgets/card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QVBoxLayout>

#include "clientui/widgets/accessible.h"
#include "clientui/widgets/focus_frame.h"
#include "clientui/widgets/label_text.h"
#include "clientui/widgets/selectable_label.h"
#include "clientui/widgets/status_badge.h"

namespace clientui {

namespace {

// A plain-text label that draws an optional picture in its left indent. The
// emoji lives here rather than in a label of its own: one widget less per
// card counts in a list of a thousand.
class TitleLabel : public SelectableLabel {
 public:
  using SelectableLabel::SelectableLabel;

  void setPicture(const QPixmap& picture) {
    picture_ = picture;
    setIndent(static_cast<int>(picture.width() / picture.devicePixelRatio()));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    SelectableLabel::paintEvent(event);
    if (picture_.isNull()) return;
    const QRect area = contentsRect();
    const int height = static_cast<int>(picture_.height() / picture_.devicePixelRatio());
    QPainter painter(this);
    painter.drawPixmap(area.left(), area.top() + (area.height() - height) / 2, picture_);
  }

 private:
  QPixmap picture_;
};

}  // namespace

Card::Card(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent)
    : QFrame(parent), content_(content) {
  installAccessibleInterfaces();
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  auto* layout = new QVBoxLayout(this);

  // Made with their parent: one reparenting less each, in a list of a thousand.
  titleLabel_ = new TitleLabel(title, this);
  titleLabel_->setAccessibleName(title);
  QFont titleFont = titleLabel_->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  titleLabel_->setFont(titleFont);
  tipWhenCut(titleLabel_);

  subtitleLabel_ = new SelectableLabel(subtitle, this);
  tipWhenCut(subtitleLabel_);

  layout->addWidget(titleLabel_);
  layout->addWidget(subtitleLabel_);
  if (content_) layout->addWidget(content_);
}

void Card::setTitleEmoji(const QString& emoji) {
  const QString whole = title();
  if (!emoji_.isEmpty() || emoji.isEmpty() || !whole.startsWith(emoji)) return;
  emoji_ = emoji;
  static_cast<TitleLabel*>(titleLabel_)
      ->setPicture(emojiPixmap(emoji, titleLabel_->font(), devicePixelRatioF()));
  titleLabel_->setText(whole.mid(emoji.size()));
}

QString Card::title() const { return emoji_ + titleLabel_->text(); }

QString Card::subtitle() const { return subtitleLabel_->text(); }

QString Card::plainText() const {
  QStringList lines{title(), subtitle()};
  if (content_) {
    for (const QLabel* label : content_->findChildren<QLabel*>()) lines.append(label->text());
  }
  lines.removeAll(QString());
  return lines.join(QLatin1Char('\n'));
}

void Card::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (hasFocus()) drawFocusFrame(this);
}

void Card::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(plainText());
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace clientui
