#include "wire/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The byte-by-byte meaning of the run: where a string scan must stop.
template <bool kStopAtHigh>
std::size_t expectedStop(const std::string& s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20 || (kStopAtHigh && c >= 0x80)) return i;
  }
  return s.size();
}

// Every pair of byte values side by side, at every position of a word and
// across the boundary of two, from every start: a byte that matches only
// through a borrow from its neighbour must never end the run early.
TEST(ScanTest, StringRunStopsAtTheFirstByteThatNeedsAttention) {
  for (std::size_t at = 0; at < 12; ++at) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        std::string s(17, 'x');
        s[at] = static_cast<char>(a);
        s[at + 1] = static_cast<char>(b);
        for (std::size_t from : {std::size_t{0}, at}) {
          const char* begin = s.data();
          const char* end = begin + s.size();
          ASSERT_EQ(wire::detail::stringRun<true>(begin + from, end) - begin,
                    static_cast<std::ptrdiff_t>(expectedStop<true>(s, from)))
              << a << " " << b << " at " << at << " from " << from;
          ASSERT_EQ(wire::detail::stringRun<false>(begin + from, end) - begin,
                    static_cast<std::ptrdiff_t>(expectedStop<false>(s, from)))
              << a << " " << b << " at " << at << " from " << from;
        }
      }
    }
  }
}

}  // namespace
