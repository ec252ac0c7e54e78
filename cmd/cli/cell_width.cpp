#include "cell_width.h"

#include <unicode/uchar.h>

namespace cli {

int CellWidth(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  switch (u_charType(code)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:  // ZERO WIDTH JOINER, soft hyphen, bidi controls
    case U_CONTROL_CHAR:
      return 0;
    default:
      break;
  }
  // Hangul vowels and final consonants join the syllable before them.
  const auto hangul = u_getIntPropertyValue(code, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) return 0;
  if (u_hasBinaryProperty(code, UCHAR_VARIATION_SELECTOR)) return 0;
  const auto eaw = u_getIntPropertyValue(code, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  if (u_hasBinaryProperty(code, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}

bool TakesEmojiPresentation(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  return u_hasBinaryProperty(code, UCHAR_EMOJI) &&
         !u_hasBinaryProperty(code, UCHAR_EMOJI_PRESENTATION);
}

}  // namespace cli
