#include "clientui/labels.h"

#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>

#include "clientui/widgets/label_text.h"

namespace clientui {

QLabel* makePlainLabel(const QString& text) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setText(text);
  tipWhenCut(label);
  return label;
}

void setBold(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
}

QLabel* makeHeading(const QString& text) {
  QLabel* label = makePlainLabel(text);
  setBold(label);
  return label;
}

void addLabelledRow(QFormLayout* form, const QString& text, QWidget* field) {
  QLabel* label = makePlainLabel(text);
  label->setBuddy(field);
  // A line edit takes its name from its buddy, a drop-down select does not.
  if (field->accessibleName().isEmpty()) field->setAccessibleName(text);
  form->addRow(label, field);
}

QFrame* makeSeparator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace clientui
