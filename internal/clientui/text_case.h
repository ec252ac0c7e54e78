#pragma once

#include <QString>
#include <QStringView>

namespace clientui {

// `text` without its leading and trailing Unicode white space; white space
// inside stays. Any thread.
QString trimUnicodeSpace(QStringView text);

// `text` lower-cased (upper-cased) code point by code point by the simple,
// one-to-one Unicode case mapping: the result has as many code points as
// the input ("ß" stays "ß" upper-cased, U+0130 becomes "i"). Unpaired
// surrogates are kept unchanged. Any thread.
QString simpleLower(QStringView text);
QString simpleUpper(QStringView text);

// One code point by the simple mapping.
char32_t simpleLower(char32_t c);
char32_t simpleUpper(char32_t c);

}  // namespace clientui
