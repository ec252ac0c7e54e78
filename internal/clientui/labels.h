#pragma once

#include <QString>

class QLabel;

namespace clientui {

// Label factories for the texts of the interface. Every one shows its text as
// plain text (never rich text, never a mnemonic) with leading alignment.
// Interface thread.

// A heading: bold type, no wrapping.
QLabel* makeHeading(const QString& text);

// A regular label without wrapping.
QLabel* makePlainLabel(const QString& text);

// A status line: regular type, wrapped at word boundaries.
QLabel* makeStatusLine(const QString& text);

}  // namespace clientui
