#include "clientui/widgets/password_entry.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

namespace clientui {

namespace {

// An eye drawn on demand at whatever size and pixel ratio the button asks
// for: an almond outline with a round iris, and a diagonal stroke across it
// when `struck`. No icon theme ships one on a fresh machine, so the program
// draws its own; drawing on demand keeps it off the start-up path.
class EyeIconEngine : public QIconEngine {
 public:
  EyeIconEngine(QColor colour, bool struck) : colour_(colour), struck_(struck) {}

  void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(rect.width(), rect.height());
    p->translate(rect.x() + (rect.width() - s) / 2.0, rect.y() + (rect.height() - s) / 2.0);
    p->setPen(QPen(colour_, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    QPainterPath outline;
    outline.moveTo(s * 0.06, s * 0.5);
    outline.quadTo(s * 0.5, s * 0.06, s * 0.94, s * 0.5);
    outline.quadTo(s * 0.5, s * 0.94, s * 0.06, s * 0.5);
    p->drawPath(outline);

    p->setBrush(colour_);
    p->drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
    if (struck_) p->drawLine(QPointF(s * 0.14, s * 0.86), QPointF(s * 0.86, s * 0.14));
    p->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  QIconEngine* clone() const override { return new EyeIconEngine(colour_, struck_); }

 private:
  QColor colour_;
  bool struck_;
};

}  // namespace

PasswordEntry::PasswordEntry(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  edit_ = new QLineEdit;
  edit_->setEchoMode(QLineEdit::Password);
  setFocusProxy(edit_);

  reveal_ = new QToolButton;
  reveal_->setCheckable(true);
  reveal_->setAutoRaise(true);
  reveal_->setFocusPolicy(Qt::TabFocus);
  reveal_->setToolTip(QStringLiteral("Show"));
  reveal_->setAccessibleName(QStringLiteral("Show token"));
  const QColor colour = reveal_->palette().color(QPalette::ButtonText);
  const QIcon open(new EyeIconEngine(colour, false));
  const QIcon struck(new EyeIconEngine(colour, true));
  reveal_->setIcon(open);

  // While masked the open eye offers to reveal; while revealed the struck eye offers to hide.
  connect(reveal_, &QToolButton::toggled, this, [this, open, struck](bool shown) {
    edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    reveal_->setIcon(shown ? struck : open);
    reveal_->setToolTip(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    reveal_->setAccessibleName(shown ? QStringLiteral("Hide token") : QStringLiteral("Show token"));
  });

  layout->addWidget(edit_, 1);
  layout->addWidget(reveal_);
}

QString PasswordEntry::text() const { return edit_->text(); }
void PasswordEntry::setText(const QString& text) { edit_->setText(text); }
void PasswordEntry::setPlaceholderText(const QString& text) { edit_->setPlaceholderText(text); }
QString PasswordEntry::placeholderText() const { return edit_->placeholderText(); }
bool PasswordEntry::revealed() const { return reveal_->isChecked(); }

}  // namespace clientui
