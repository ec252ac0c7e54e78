#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The index behind the quick pass over a value that is only checked: where
// each token of a JSON text starts, found 64 bytes at a step, so that the
// pass walks from token to token instead of from byte to byte.
namespace wire::detail {

// Bit i of each mask stands for byte i of a block of 64.
struct TokenMasks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t structural = 0;  // { } [ ] , :
  std::uint64_t upToSpace = 0;   // bytes up to 0x20: white space and control characters
  std::uint64_t control = 0;     // bytes below 0x20
};

// What one block leaves to the next: bit 0 (or all bits) of each.
struct TokenCarry {
  std::uint64_t inString = 0;  // all ones when the block ended inside a string
  std::uint64_t escaped = 0;   // the next block's first byte is escaped
  std::uint64_t scalar = 0;    // the block ended in a run of other bytes
};

// Classifies the 64 bytes at a pointer.
using ClassifyTokens = TokenMasks (*)(const char* block);
// Writes the token starts of up to `blocks` blocks of 64 bytes from `from`
// on (the last bytes before `end` padded) to `out`, which has room for 64
// per block and 32 more, moves `from` past them and gives how many there
// are; sets `stop` when the index ends within them (see TokenIndex).
using IndexTokens = int (*)(const char*& from, const char* end, int blocks, TokenCarry& carry,
                            const char** out, bool& stop);

// One way to index, for one set of instructions.
struct TokenClassifier {
  std::string_view name;
  ClassifyTokens classify;
  IndexTokens index;
};

// Every way this CPU can run, the portable one first and the widest last;
// they all give the same masks.
std::vector<TokenClassifier> TokenClassifiers();
// The way the quick pass indexes, chosen once: AVX-512 with VBMI2, which
// packs the token starts in one instruction; nullptr elsewhere, where
// indexing costs more than it saves and the pass goes byte by byte. The
// environment variable VELMORA_WIRE_SCAN may name another way ("bytes" for
// none), so that tests and benchmarks can run each.
const TokenClassifier* SkimClassifier();

// The token starts of a text from a value's first byte on, block by block
// as they are asked for: each structural character and each opening quote
// outside a string, and the first byte of each run of other bytes there (a
// number or a word, or a stray byte). Bytes that are only white space or
// inside a string start nothing. Where a block holds a byte that no valid
// text has there (a control character in a string or outside one, other
// than white space; a bad escape), the index ends before it: the pass
// then leaves the value to the reader that names the fault.
class TokenIndex {
 public:
  TokenIndex(const char* from, const char* end, IndexTokens index);

  // The token starts of the next blocks that hold any; none when there is
  // none before the end or before a byte the index does not vouch for.
  // Valid until the next call.
  std::span<const char* const> more();

 private:
  static constexpr int kBlocks = 4;  // blocks indexed at a step

  const char* from_;
  const char* next_;  // the first byte of the next block
  const char* end_;
  IndexTokens index_;
  bool stopped_ = false;  // a byte the index does not vouch for was met
  TokenCarry carry_;
  const char* starts_[kBlocks * 64 + 32];
};

}  // namespace wire::detail
