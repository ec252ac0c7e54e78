#include "clientui/labels.h"

#include <QFont>
#include <QLabel>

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
  return label;
}

}  // namespace clientui
