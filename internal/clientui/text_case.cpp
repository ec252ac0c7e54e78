#include "clientui/text_case.h"

#include <QChar>

#include "text/unicode_space.h"

namespace clientui {

namespace {

// QChar's per-code-point mapping leaves a character unchanged when its full
// mapping differs from the simple one (U+0130 lowers to "i" + U+0307 in full),
// instead of giving the simple mapping. These are all such characters of the
// Unicode data Qt ships; everything else QChar already maps one-to-one.
char32_t lowerException(char32_t c) { return c == 0x0130 ? char32_t{0x0069} : c; }

char32_t upperException(char32_t c) {
  // Greek letters with ypogegrammeni: simple upper case is the letter with
  // prosgegrammeni (U+1F80 -> U+1F88), full upper case is two letters.
  if ((c >= 0x1F80 && c <= 0x1F87) || (c >= 0x1F90 && c <= 0x1F97) || (c >= 0x1FA0 && c <= 0x1FA7))
    return c + 8;
  switch (c) {
    case 0x1FB3:
      return 0x1FBC;
    case 0x1FC3:
      return 0x1FCC;
    case 0x1FF3:
      return 0x1FFC;
    default:
      return c;
  }
}

void appendCodePoint(QString& out, char32_t c) {
  if (QChar::requiresSurrogates(c)) {
    out.append(QChar(QChar::highSurrogate(c)));
    out.append(QChar(QChar::lowSurrogate(c)));
  } else {
    out.append(QChar(static_cast<char16_t>(c)));
  }
}

template <char32_t (*Map)(char32_t)>
QString mapCodePoints(QStringView text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar ch = text[i];
    if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      appendCodePoint(out, Map(QChar::surrogateToUcs4(ch, text[i + 1])));
      ++i;
    } else if (ch.isSurrogate()) {  // unpaired: not a code point, kept as it is
      out.append(ch);
    } else {
      appendCodePoint(out, Map(ch.unicode()));
    }
  }
  return out;
}

}  // namespace

char32_t simpleLower(char32_t c) {
  const char32_t e = lowerException(c);
  return e != c ? e : QChar::toLower(c);
}

char32_t simpleUpper(char32_t c) {
  const char32_t e = upperException(c);
  return e != c ? e : QChar::toUpper(c);
}

QString simpleLower(QStringView text) {
  return mapCodePoints<static_cast<char32_t (*)(char32_t)>(&simpleLower)>(text);
}

QString simpleUpper(QStringView text) {
  return mapCodePoints<static_cast<char32_t (*)(char32_t)>(&simpleUpper)>(text);
}

QString trimUnicodeSpace(QStringView text) {
  // Every white-space character lies in the BMP, so UTF-16 units suffice.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text::IsUnicodeSpace(text[begin].unicode())) ++begin;
  while (end > begin && text::IsUnicodeSpace(text[end - 1].unicode())) --end;
  return text.sliced(begin, end - begin).toString();
}

}  // namespace clientui
