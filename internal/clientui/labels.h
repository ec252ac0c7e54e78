#pragma once

#include <QString>

class QFrame;
class QLabel;

namespace clientui {

// Factories for the labels of the interface and the rules between them.
// Every label shows its text as plain text (never rich text, never a
// mnemonic) with leading alignment.
// Interface thread.

// A heading: bold type, no wrapping.
QLabel* makeHeading(const QString& text);

// A regular label without wrapping.
QLabel* makePlainLabel(const QString& text);

// A status line: regular type, wrapped at word boundaries; its width never
// widens what holds it.
QLabel* makeStatusLine(const QString& text);

// A separator: a thin horizontal rule.
QFrame* makeSeparator();

}  // namespace clientui
