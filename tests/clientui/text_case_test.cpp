#include "clientui/text_case.h"

#include <gtest/gtest.h>

#include <QString>

#include "directory_qstring_print.h"

namespace {

using clientui::simpleLower;
using clientui::simpleUpper;
using clientui::trimUnicodeSpace;

struct CaseRow {
  const char16_t* input;
  const char16_t* expected;
};

QString q(const char16_t* s) { return QString::fromUtf16(s); }

// Characters whose full mapping differs from the simple one are where a
// library call goes wrong; the simple mapping keeps one code point per code point.
TEST(TextCase, LowerIsTheSimpleMappingPerCodePoint) {
  const CaseRow rows[] = {
      {u"MiXeD Case 42", u"mixed case 42"},
      {u"\u00C9COLE", u"\u00E9cole"},                  // ÉCOLE -> école
      {u"\u0130stanbul", u"istanbul"},                 // İ -> i (full mapping adds U+0307)
      {u"\u1E9E", u"\u00DF"},                          // ẞ -> ß
      {u"\u03A3\u039F\u03A3", u"\u03C3\u03BF\u03C3"},  // no final-sigma context rule
      {u"\u01C4\u01C5", u"\u01C6\u01C6"},              // DŽ, Dž -> dž
      {u"\u212A", u"k"},                               // KELVIN SIGN
      {u"\U00010400x", u"\U00010428x"},                // outside the BMP (Deseret)
      {u"\u1F88", u"\u1F80"},                          // ᾈ -> ᾀ
      {u"", u""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(simpleLower(q(row.input)), q(row.expected)) << q(row.input).toStdString();
}

TEST(TextCase, UpperIsTheSimpleMappingPerCodePoint) {
  const CaseRow rows[] = {
      {u"local-utility", u"LOCAL-UTILITY"},
      {u"stra\u00DFe", u"STRA\u00DFE"},  // ß has no one-to-one upper case
      {u"\u0149", u"\u0149"},            // ŉ: full mapping is two letters
      {u"\uFB01", u"\uFB01"},            // ﬁ ligature stays
      {u"\u1FB3", u"\u1FBC"},            // ᾳ -> ᾼ, not "ΑΙ"
      {u"\u1F80\u1FF3", u"\u1F88\u1FFC"},
      {u"\u01C6", u"\u01C4"},
      {u"\u00E9", u"\u00C9"},
      {u"\U00010428", u"\U00010400"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(simpleUpper(q(row.input)), q(row.expected)) << q(row.input).toStdString();
}

TEST(TextCase, UnpairedSurrogatesAreKept) {
  const QString lone = QString(QChar(0xD800)) + u'A' + QChar(0xDC00);
  EXPECT_EQ(simpleLower(lone), QString(QChar(0xD800)) + u'a' + QChar(0xDC00));
}

TEST(TextCase, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const CaseRow rows[] = {
      {u"  dns lookup  ", u"dns lookup"},
      {u"\t\n\v\f\r x \r\n", u"x"},
      {u"\u00A0\u1680\u2000\u200A\u202F\u205F\u3000x\u0085\u2028\u2029", u"x"},
      {u"a  \u3000 b", u"a  \u3000 b"},      // inside stays as typed
      {u"\u200Bx\u200B", u"\u200Bx\u200B"},  // zero width space is not white space
      {u"\uFEFFx", u"\uFEFFx"},
      {u"   ", u""},
      {u"", u""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(trimUnicodeSpace(q(row.input)), q(row.expected)) << q(row.input).toStdString();
}

}  // namespace
