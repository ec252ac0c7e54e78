#pragma once

#include <QString>

class QFormLayout;
class QFrame;
class QLabel;
class QWidget;

namespace clientui {

// Factories for the labels of the interface and the rules between them.
// Every label shows its text as plain text (never rich text, never a
// mnemonic) with leading alignment.
// Interface thread.

// A heading: bold type, no wrapping.
QLabel* makeHeading(const QString& text);

// A regular label without wrapping. Both show their whole text as a tooltip
// while part of it is cut off.
QLabel* makePlainLabel(const QString& text);

// Sets `label` in bold type, as a heading.
void setBold(QLabel* label);

// (Status lines are StatusLine widgets, widgets/status_line.h.)

// Appends a row to `form`: a plain label with `text` as the buddy of `field`,
// and `text` as the field's accessible name unless it has one.
void addLabelledRow(QFormLayout* form, const QString& text, QWidget* field);

// A separator: a thin horizontal rule.
QFrame* makeSeparator();

}  // namespace clientui
