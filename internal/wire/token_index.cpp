#include "wire/token_index.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "text/hex.h"
#include "wire/scan.h"

#if defined(WIRE_SCAN_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Wider classifiers are compiled for their own instruction sets and chosen
// at run time, so the build itself stays plain x86-64.
#define WIRE_TOKENS_WIDE 1
#endif

namespace wire::detail {
namespace {

constexpr std::uint64_t bit(int i) { return std::uint64_t{1} << i; }

TokenMasks classifyPortable(const char* p) {
  TokenMasks m;
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '"') m.quote |= bit(i);
    if (c == '\\') m.backslash |= bit(i);
    if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':') {
      m.structural |= bit(i);
    }
    if (c <= 0x20) m.upToSpace |= bit(i);
    if (c < 0x20) m.control |= bit(i);
  }
  return m;
}

#if defined(WIRE_SCAN_SSE2)
TokenMasks classifySse2(const char* p) {
  TokenMasks m;
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  auto bits = [](__m128i match, int at) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(match))) << at;
  };
  for (int at = 0; at < 64; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i folded = _mm_or_si128(x, caseBit);  // '[' and ']' become '{' and '}'
    const __m128i structural =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)),
                     _mm_or_si128(_mm_cmpeq_epi8(x, comma), _mm_cmpeq_epi8(x, colon)));
    m.quote |= bits(_mm_cmpeq_epi8(x, quote), at);
    m.backslash |= bits(_mm_cmpeq_epi8(x, slash), at);
    m.structural |= bits(structural, at);
    // A byte is at most the bound when the unsigned minimum leaves it unchanged.
    m.upToSpace |= bits(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x), at);
    m.control |= bits(_mm_cmpeq_epi8(_mm_min_epu8(x, lastControl), x), at);
  }
  return m;
}
#endif

#if defined(WIRE_TOKENS_WIDE)
__attribute__((target("avx2"))) TokenMasks classifyAvx2(const char* p) {
  TokenMasks m;
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i slash = _mm256_set1_epi8('\\');
  const __m256i open = _mm256_set1_epi8('{');
  const __m256i close = _mm256_set1_epi8('}');
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i colon = _mm256_set1_epi8(':');
  const __m256i caseBit = _mm256_set1_epi8(0x20);
  const __m256i space = _mm256_set1_epi8(0x20);
  const __m256i lastControl = _mm256_set1_epi8(0x1F);
  auto bits = [](__m256i match, int at) __attribute__((target("avx2"))) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(match))) << at;
  };
  for (int at = 0; at < 64; at += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i folded = _mm256_or_si256(x, caseBit);
    const __m256i structural = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(folded, open), _mm256_cmpeq_epi8(folded, close)),
        _mm256_or_si256(_mm256_cmpeq_epi8(x, comma), _mm256_cmpeq_epi8(x, colon)));
    m.quote |= bits(_mm256_cmpeq_epi8(x, quote), at);
    m.backslash |= bits(_mm256_cmpeq_epi8(x, slash), at);
    m.structural |= bits(structural, at);
    m.upToSpace |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(x, space), x), at);
    m.control |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(x, lastControl), x), at);
  }
  return m;
}

__attribute__((target("avx512f,avx512bw"))) TokenMasks classifyAvx512(const char* p) {
  const __m512i x = _mm512_loadu_si512(p);
  const __m512i folded = _mm512_or_si512(x, _mm512_set1_epi8(0x20));
  TokenMasks m;
  m.quote = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('"'));
  m.backslash = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\\'));
  m.structural = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{')) |
                 _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}')) |
                 _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(',')) |
                 _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(':'));
  m.upToSpace = _mm512_cmple_epu8_mask(x, _mm512_set1_epi8(0x20));
  m.control = _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20));
  return m;
}
#endif

// The bytes that a backslash escapes, given the block's backslashes; `carry`
// (bit 0) says that the block's first byte is escaped, and on return whether
// the next block's is. A run of backslashes escapes every second byte from
// its start, whichever the parity of the position it starts at.
std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  backslash &= ~carry;
  const std::uint64_t followsBackslash = (backslash << 1) | carry;
  const std::uint64_t oddStarts = backslash & ~kEven & ~followsBackslash;
  std::uint64_t evenRuns = 0;
  // Adding a run's start to the run carries out past its end, flipping the
  // byte after it: that marks the runs that start at an odd position.
  carry = __builtin_add_overflow(oddStarts, backslash, &evenRuns) ? 1 : 0;
  return (kEven ^ (evenRuns << 1)) & followsBackslash;
}

#if defined(WIRE_TOKENS_WIDE)
// prefixXor() in one carry-less multiply by all ones.
__attribute__((target("pclmul"))) inline std::uint64_t clmulPrefixXor(std::uint64_t x) {
  const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(
      _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), all, 0)));
}
#endif

// Bit i of the result: the parity of the set bits 0 to i of `x`.
template <bool kClmul>
[[gnu::always_inline]] inline std::uint64_t prefixParity(std::uint64_t x) {
#if defined(WIRE_TOKENS_WIDE)
  if constexpr (kClmul) return clmulPrefixXor(x);
#endif
  return prefixXor(x);
}

// Writes base + the position of each set bit of `tokens` (`count` of them)
// to `out`, and up to 31 more slots past them. Compress: AVX-512 VBMI2
// packs the positions in one instruction; else eight at a time, whether or
// not there are eight more, for fewer branches.
template <bool kCompress>
[[gnu::always_inline]] inline void writeStarts(std::uint64_t tokens, int count, const char* base,
                                               const char** out);

template <>
[[gnu::always_inline]] inline void writeStarts<false>(std::uint64_t tokens, int count,
                                                      const char* base, const char** out) {
  const char** const first = out;
  // In integers: the slots past the last token may point past the text.
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  auto put8 = [&] {
    for (int k = 0; k < 8; ++k) {
      // The top bit keeps the count defined once no token is left.
      const auto at = static_cast<unsigned>(__builtin_ctzll(tokens | (std::uint64_t{1} << 63)));
      out[k] = reinterpret_cast<const char*>(address + at);
      tokens &= tokens - 1;
    }
    out += 8;
  };
  put8();
  if (count > 8) put8();
  while (out - first < count) put8();
}

#if defined(WIRE_TOKENS_WIDE)
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) inline void compressStarts(
    std::uint64_t tokens, int count, const char* base, const char** out) {
  const __m512i positions = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  alignas(64) unsigned char packed[64];
  _mm512_store_si512(packed, _mm512_maskz_compress_epi8(tokens, positions));
  const __m512i at = _mm512_set1_epi64(reinterpret_cast<long long>(base));
  auto put8 = [&](int from) __attribute__((target("avx512f"))) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packed + from));
    // The zero-masked form: the plain one leaves GCC 12 warning of an
    // undefined operand.
    _mm512_storeu_si512(out + from, _mm512_add_epi64(at, _mm512_maskz_cvtepu8_epi64(0xFF, bytes)));
  };
  put8(0);
  put8(8);
  put8(16);
  put8(24);
  for (int from = 32; from < count; from += 8) put8(from);
}
#endif

template <>
[[gnu::always_inline]] inline void writeStarts<true>(std::uint64_t tokens, int count,
                                                     const char* base, const char** out) {
#if defined(WIRE_TOKENS_WIDE)
  compressStarts(tokens, count, base, out);
#else
  writeStarts<false>(tokens, count, base, out);
#endif
}

// Indexes the block `data` (the 64 bytes at `base`, or a padded copy of the
// last of them): writes its token starts to `out` and gives how many; sets
// `stop` when the index must end within it. Compiled once per classifier,
// so that each runs with the instructions of its own CPU.
template <TokenMasks (*kClassify)(const char*), bool kClmul, bool kCompress>
[[gnu::always_inline]] inline int indexBlock(const char* data, const char* base, const char* end,
                                             TokenCarry& carry, const char** out, bool& stop) {
  const TokenMasks m = kClassify(data);
  const std::uint64_t escaped = escapedBytes(m.backslash, carry.escaped);
  const std::uint64_t quote = m.quote & ~escaped;
  // Bit i: byte i lies in a string, from its opening quote to the byte
  // before its closing one.
  const std::uint64_t inString = prefixParity<kClmul>(quote) ^ carry.inString;
  carry.inString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);

  // Bytes no valid text holds where they stand.
  std::uint64_t bad = m.control & inString;
  for (std::uint64_t c = m.control & ~inString; c != 0; c &= c - 1) {
    const char byte = data[std::countr_zero(c)];
    if (byte != '\t' && byte != '\n' && byte != '\r') bad |= c & -c;
  }
  for (std::uint64_t e = escaped & inString; e != 0; e &= e - 1) {
    const int i = std::countr_zero(e);
    if (isShortEscape(data[i])) continue;
    bool hex = data[i] == 'u' && end - (base + i) > 4;
    for (int k = 1; hex && k <= 4; ++k) hex = text::HexValue(base[i + k]) >= 0;
    if (!hex) bad |= e & -e;
  }

  const std::uint64_t other = ~(inString | m.structural | m.upToSpace | m.quote);
  const std::uint64_t runStarts = other & ~((other << 1) | carry.scalar);
  carry.scalar = other >> 63;
  std::uint64_t tokens = (m.structural & ~inString) | (quote & inString) | runStarts;
  if (bad != 0) {
    tokens &= (bad & -bad) - 1;
    stop = true;
  }

  const int count = std::popcount(tokens);
  writeStarts<kCompress>(tokens, count, base, out);
  return count;
}

// Indexes up to `blocks` blocks from `from` on, the last bytes before `end`
// padded with white space, which starts nothing; moves `from` past them.
template <TokenMasks (*kClassify)(const char*), bool kClmul, bool kCompress>
[[gnu::always_inline]] inline int indexBlocks(const char*& from, const char* end, int blocks,
                                              TokenCarry& carry, const char** out, bool& stop) {
  // Locals, so that the stores to `out` need not be read back.
  const char* at = from;
  TokenCarry c = carry;
  bool stopped = false;
  const char** o = out;
  for (; blocks > 0 && !stopped && end - at >= 64; --blocks, at += 64) {
    o += indexBlock<kClassify, kClmul, kCompress>(at, at, end, c, o, stopped);
  }
  if (blocks > 0 && !stopped && at < end) {
    char padded[64];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, at, static_cast<std::size_t>(end - at));
    o += indexBlock<kClassify, kClmul, kCompress>(padded, at, end, c, o, stopped);
    at = end;
  }
  from = at;
  carry = c;
  stop = stopped;
  return static_cast<int>(o - out);
}

int indexPortable(const char*& from, const char* end, int blocks, TokenCarry& carry,
                  const char** out, bool& stop) {
  return indexBlocks<classifyPortable, false, false>(from, end, blocks, carry, out, stop);
}

#if defined(WIRE_SCAN_SSE2)
int indexSse2(const char*& from, const char* end, int blocks, TokenCarry& carry, const char** out,
              bool& stop) {
  return indexBlocks<classifySse2, false, false>(from, end, blocks, carry, out, stop);
}
#endif

#if defined(WIRE_TOKENS_WIDE)
__attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,pclmul"))) int indexAvx2(
    const char*& from, const char* end, int blocks, TokenCarry& carry, const char** out,
    bool& stop) {
  return indexBlocks<classifyAvx2, true, false>(from, end, blocks, carry, out, stop);
}

__attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt,lzcnt,pclmul"))) int indexAvx512(
    const char*& from, const char* end, int blocks, TokenCarry& carry, const char** out,
    bool& stop) {
  return indexBlocks<classifyAvx512, true, false>(from, end, blocks, carry, out, stop);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt,lzcnt,pclmul"))) int
indexAvx512Vbmi2(const char*& from, const char* end, int blocks, TokenCarry& carry,
                 const char** out, bool& stop) {
  return indexBlocks<classifyAvx512, true, true>(from, end, blocks, carry, out, stop);
}
#endif

}  // namespace

std::vector<TokenClassifier> TokenClassifiers() {
  std::vector<TokenClassifier> out{{"portable", classifyPortable, indexPortable}};
#if defined(WIRE_SCAN_SSE2)
  out.push_back({"sse2", classifySse2, indexSse2});
#endif
#if defined(WIRE_TOKENS_WIDE)
  __builtin_cpu_init();
  // Every instruction set the wide ways are compiled for (their target attributes).
  const bool bits = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("lzcnt") &&
                    __builtin_cpu_supports("pclmul");
  if (bits && __builtin_cpu_supports("avx2")) {
    out.push_back({"avx2", classifyAvx2, indexAvx2});
  }
  if (bits && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    out.push_back({"avx512bw", classifyAvx512, indexAvx512});
    if (__builtin_cpu_supports("avx512vbmi2")) {
      out.push_back({"avx512vbmi2", classifyAvx512, indexAvx512Vbmi2});
    }
  }
#endif
  return out;
}

const TokenClassifier* SkimClassifier() {
  static const std::optional<TokenClassifier> kChosen = []() -> std::optional<TokenClassifier> {
    const std::vector<TokenClassifier> ways = TokenClassifiers();
    std::string_view want = "avx512vbmi2";
    const char* named = std::getenv("VELMORA_WIRE_SCAN");
    if (named != nullptr && *named != '\0') want = named;
    for (const TokenClassifier& way : ways) {
      if (way.name == want) return way;
    }
    return std::nullopt;
  }();
  return kChosen ? &*kChosen : nullptr;
}

TokenIndex::TokenIndex(const char* from, const char* end, IndexTokens index)
    : from_(from), next_(from), end_(end), index_(index) {}

std::span<const char* const> TokenIndex::more() {
  // One block first, as most values that are only checked are short; then
  // several at a step.
  const int blocks = next_ == from_ ? 1 : kBlocks;
  int count = 0;
  while (count == 0 && !stopped_ && next_ < end_) {
    count = index_(next_, end_, blocks, carry_, starts_, stopped_);
  }
  return {starts_, static_cast<std::size_t>(count)};
}

}  // namespace wire::detail
