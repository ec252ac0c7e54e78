#include "clientui/assets/icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

// The icon as rendered into the repository, set by tests/packaging/CMakeLists.txt.
#ifndef VELMORA_ICON_PNG_PATH
#error "VELMORA_ICON_PNG_PATH must name internal/clientui/assets/icon.png"
#endif

namespace {

std::vector<std::byte> readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

std::uint32_t be32(std::span<const std::byte> b, std::size_t at) {
  return (std::to_integer<std::uint32_t>(b[at]) << 24) |
         (std::to_integer<std::uint32_t>(b[at + 1]) << 16) |
         (std::to_integer<std::uint32_t>(b[at + 2]) << 8) |
         std::to_integer<std::uint32_t>(b[at + 3]);
}

std::uint32_t crc32(std::span<const std::byte> data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::byte b : data) {
    crc ^= std::to_integer<std::uint32_t>(b);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct Chunk {
  std::string type;
  std::span<const std::byte> data;
};

// Splits a PNG into its chunks; fails the test on a bad signature, a chunk
// running past the end, a CRC mismatch or bytes after IEND.
std::vector<Chunk> chunksOf(std::span<const std::byte> png) {
  static constexpr std::array<unsigned char, 8> kSignature{0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1A, '\n'};
  std::vector<Chunk> chunks;
  if (png.size() < kSignature.size()) {
    ADD_FAILURE() << "shorter than the PNG signature";
    return chunks;
  }
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (std::to_integer<unsigned char>(png[i]) != kSignature[i]) {
      ADD_FAILURE() << "no PNG signature";
      return chunks;
    }
  }
  std::size_t at = kSignature.size();
  while (at < png.size()) {
    if (png.size() - at < 12) {
      ADD_FAILURE() << "truncated chunk header at byte " << at;
      return chunks;
    }
    const std::uint32_t length = be32(png, at);
    if (length > png.size() - at - 12) {
      ADD_FAILURE() << "chunk at byte " << at << " runs past the end";
      return chunks;
    }
    const auto typeAndData = png.subspan(at + 4, 4 + length);
    std::string type;
    for (std::byte b : typeAndData.first(4)) type.push_back(static_cast<char>(b));
    EXPECT_EQ(be32(png, at + 8 + length), crc32(typeAndData)) << "CRC of chunk " << type;
    chunks.push_back({type, typeAndData.subspan(4)});
    at += 12 + length;
    if (type == "IEND") {
      EXPECT_EQ(at, png.size()) << "bytes after IEND";
      return chunks;
    }
  }
  ADD_FAILURE() << "no IEND chunk";
  return chunks;
}

TEST(EmbeddedIcon, EmbedsTheRenderedFileUnchanged) {
  const assets::Resource& icon = assets::Icon();
  EXPECT_EQ(icon.name, "icon.png");

  const std::vector<std::byte> file = readFile(VELMORA_ICON_PNG_PATH);
  ASSERT_FALSE(file.empty()) << "cannot read " << VELMORA_ICON_PNG_PATH;
  ASSERT_EQ(icon.bytes.size(), file.size());
  EXPECT_TRUE(std::equal(icon.bytes.begin(), icon.bytes.end(), file.begin()));

  // Every call hands out the same bytes, not a copy.
  EXPECT_EQ(assets::Icon().bytes.data(), icon.bytes.data());
}

TEST(EmbeddedIcon, IsA256PixelRgbaPngWith16BitsPerChannel) {
  const std::vector<Chunk> chunks = chunksOf(assets::Icon().bytes);
  ASSERT_FALSE(chunks.empty());
  ASSERT_EQ(chunks.front().type, "IHDR");
  const std::span<const std::byte> ihdr = chunks.front().data;
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(be32(ihdr, 0), 256u) << "width";
  EXPECT_EQ(be32(ihdr, 4), 256u) << "height";
  EXPECT_EQ(std::to_integer<int>(ihdr[8]), 16) << "bit depth";
  EXPECT_EQ(std::to_integer<int>(ihdr[9]), 6) << "colour type (RGBA)";
  EXPECT_EQ(std::to_integer<int>(ihdr[10]), 0) << "compression";
  EXPECT_EQ(std::to_integer<int>(ihdr[11]), 0) << "filter";
  EXPECT_EQ(std::to_integer<int>(ihdr[12]), 0) << "interlace";

  bool hasImageData = false;
  for (const Chunk& c : chunks) hasImageData = hasImageData || c.type == "IDAT";
  EXPECT_TRUE(hasImageData);
}

}  // namespace
