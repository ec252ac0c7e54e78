#include "clientui/labels.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QSizePolicy>

namespace clientui {

QLabel* makePlainLabel(const QString& text) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setText(text);
  return label;
}

QLabel* makeHeading(const QString& text) {
  QLabel* label = makePlainLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* makeStatusLine(const QString& text) {
  QLabel* label = makePlainLabel(text);
  label->setWordWrap(true);
  // A service message with one long word cannot wrap; without this its width
  // would become the minimum width of the window or of its scrolled content.
  QSizePolicy policy = label->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  label->setSizePolicy(policy);
  return label;
}

QFrame* makeSeparator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace clientui
