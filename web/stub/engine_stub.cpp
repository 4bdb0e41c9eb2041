// A stand-in for the engine, so that the page can be built and its controls tried while
// app/engine.cpp is not there. It is no BIOS tool: it accepts any file whose first header
// carries an LZH method, keeps a logo as a raw block (a marker, the placement word, the
// length, the bitmap file) in the free 0xFF bytes at the end of the image, and draws that
// bitmap without the label. scripts/build-web.sh leaves this file out as soon as the real
// engine exists.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "app/engine.h"
#include "core/format.h"

namespace bioslogo::app {
namespace {

using core::ErrorCode;
using core::MakeError;

// Checks, reads and rewrites an image held in memory, and draws its logo as a frame of palette
// indices. The public calls that take an image first run CheckImage, then find the logo with
// FindBlock or the free space with MeasureRoom. The calls that change an image work on a copy and
// return it, so the input stays as it was. A stored bitmap keeps its own first two bytes, with the
// placement word in the block header; only for drawing is that word laid over them. No state is
// kept between calls, and this table of placements is constant.
constexpr std::array<PlacementChoice, 17> kChoices = {{
    {"f0", 0x0000, "centre"},
    {"f1", 0x0010, "top left"},
    {"f2", 0x0020, "top right"},
    {"f3", 0x0030, "bottom right"},
    {"f4", 0x0040, "bottom left"},
    {"f00", 0x0000, "centre"},
    {"f01", 0x0001, "centre, with the \"Booting Progress\" label"},
    {"f10", 0x0010, "top left"},
    {"f11", 0x0011, "top left, with the \"Booting Progress\" label"},
    {"f20", 0x0020, "top right"},
    {"f21", 0x0021, "top right, with the \"Booting Progress\" label"},
    {"f30", 0x0030, "bottom right"},
    {"f31", 0x0031, "bottom right, with the \"Booting Progress\" label"},
    {"f40", 0x0040, "bottom left"},
    {"f41", 0x0041, "bottom left, with the \"Booting Progress\" label"},
    {"a2", 0x0120, "top right, with the boot messages"},
    {"a3", 0x0130, "bottom right, with the boot messages"},
}};

constexpr char kMarker[] = "STUB-LOGO-BLOCK";  // no terminating zero in the image
// Leaves out the terminating zero: 15 bytes of marker, which makes the block header 15 + 2 + 4 =
// 21 bytes.
constexpr size_t kMarkerBytes = sizeof kMarker - 1;
constexpr size_t kBlockHeader = kMarkerBytes + 2 + 4;

// Compares without regard to case. The sizes are compared first because std::equal takes its
// length from a alone, and the casts are needed because tolower is undefined for negative char
// values.
bool SameCode(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Little-endian, lowest byte first. Neither reader checks bounds; the caller must know that the
// bytes are there.
uint32_t Read32(ByteView b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Read16(ByteView b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

core::Status CheckImage(ByteView image) {
  // Looks only at the header at offset 0: bytes 2 to 6 must read "-lh?-", with any character at
  // byte 5. The minimum of 64 bytes also covers the fixed header fields that ListMembers reads
  // later.
  if (image.size() < 64 || image[2] != '-' || image[3] != 'l' || image[4] != 'h' ||
      image[6] != '-') {
    return MakeError(ErrorCode::kChainChecksum);
  }
  return {};
}

struct Block {
  size_t at = 0;
  uint16_t placement = 0;
  ByteView bitmap;
};

// Takes the first marker in the image; if its header or its bitmap would run past the end, the
// result is the same as for no block. The bitmap is a view into the image, so a Block must not
// outlive it.
std::optional<Block> FindBlock(ByteView image) {
  auto it = std::search(image.begin(), image.end(), kMarker, kMarker + kMarkerBytes);
  if (it == image.end()) return std::nullopt;
  const auto at = static_cast<size_t>(it - image.begin());
  // Must come before the length is read, and it also keeps the subtraction in the next check from
  // wrapping below zero.
  if (image.size() - at < kBlockHeader) return std::nullopt;
  const uint32_t length = Read32(image, at + kMarkerBytes + 2);
  if (length > image.size() - at - kBlockHeader) return std::nullopt;
  return Block{at, Read16(image, at + kMarkerBytes), image.subspan(at + kBlockHeader, length)};
}

// Where a new block goes (behind the last member that carries a method, or in the place of
// an old block) and the 0xFF bytes from there on.
void MeasureRoom(ByteView image, uint32_t& offset, uint32_t& room) {
  size_t end = 0;
  size_t free_end = 0;
  // An old block counts as room, since InsertLogo overwrites it. The count starts at its marker
  // and goes on into the 0xFF bytes behind its bitmap.
  if (const std::optional<Block> block = FindBlock(image)) {
    end = block->at;
    free_end = end + kBlockHeader + block->bitmap.size();
  } else {
    // Steps from header to header until the method marks are missing. More than 22 bytes must be
    // left, so the reads below, up to end + 18, stay inside the image.
    while (image.size() - end > 22 && image[end + 2] == '-' && image[end + 3] == 'l' &&
           image[end + 6] == '-') {
      const uint64_t trailer = Read16(image, end + 17) == core::kTrailer2LoadSegment ? 2 : 1;
      // Header size byte, 2 more bytes, packed data and trailer: a size byte of 37, 1000 packed
      // bytes and a trailer of 1 lead from 0 to 1040. The sum is 64 bits wide so that a huge
      // packed size cannot wrap and pass the check below.
      const uint64_t next = end + uint64_t{image[end]} + 2 + Read32(image, end + 7) + trailer;
      if (next > image.size()) break;
      end = static_cast<size_t>(next);
    }
    free_end = end;
  }
  while (free_end < image.size() && image[free_end] == core::kFreeByte) ++free_end;
  offset = static_cast<uint32_t>(end);
  room = static_cast<uint32_t>(free_end - end);
}

// InsertLogo and RenderLogoData both rely on this check for their later reads of the colour table
// and pixel rows. With accept_unsigned the "BM" test is skipped, which drawing needs because the
// placement word stands in those two bytes.
core::Status CheckBitmap(ByteView bitmap, bool accept_unsigned) {
  if (bitmap.size() < core::kBitmapHeadersBytes) return MakeError(ErrorCode::kBitmapDamaged);
  if (!accept_unsigned && (bitmap[0] != 'B' || bitmap[1] != 'M')) {
    return MakeError(ErrorCode::kNotBitmap);
  }
  const uint16_t bits = Read16(bitmap, 28);
  if (bits != 8) return MakeError(ErrorCode::kBitmapDepth, bits);
  const uint32_t width = Read32(bitmap, 18);
  // Read as unsigned, so the negative height of a top-down bitmap turns into a huge number (-480
  // becomes 4294966816) and is refused as too high.
  const uint32_t height = Read32(bitmap, 22);
  if (height > core::kMaxBitmapHeight) return MakeError(ErrorCode::kBitmapTooHigh, height);
  if (width > core::kMaxBitmapWidth) return MakeError(ErrorCode::kBitmapTooWide, width);
  const uint32_t offset = Read32(bitmap, 10);
  // Bitmap rows are padded to a multiple of four bytes: a width of 641 takes 644.
  const uint64_t stride = (uint64_t{width} + 3) & ~uint64_t{3};
  // The 1024 bytes are 256 colour entries of 4 bytes, which must lie between headers and pixels.
  // The offset is compared with the size before it is subtracted from it.
  if (offset < core::kBitmapHeadersBytes + 1024 || offset > bitmap.size() ||
      stride * height > bitmap.size() - offset) {
    return MakeError(ErrorCode::kBitmapDamaged);
  }
  return {};
}

}  // namespace

std::span<const PlacementChoice> PlacementChoices() {
  return kChoices;
}

// Case does not matter, and a bare "a" or "f" stands for "a2" or "f0". An unknown or empty code
// gives nullopt.
std::optional<uint16_t> PlacementFromCode(std::string_view code) {
  if (SameCode(code, "a")) code = "a2";
  if (SameCode(code, "f")) code = "f0";
  for (const PlacementChoice& c : kChoices) {
    if (SameCode(code, c.code)) return c.word;
  }
  return std::nullopt;
}

const PlacementChoice* PlacementForWord(uint16_t word) {
  for (const PlacementChoice& c : kChoices) {
    // The first match wins, so table order decides which code is reported: 0x0010 gives "f1", not
    // "f10". The pointer leads into the constant table and stays valid.
    if (c.word == word) return &c;
  }
  return nullptr;
}

core::Result<ImageFacts> InspectImage(ByteView image) {
  if (core::Status s = CheckImage(image); !s) return s.error();
  ImageFacts facts;
  facts.image_size = image.size();
  MeasureRoom(image, facts.new_logo_offset, facts.room);
  if (const std::optional<Block> block = FindBlock(image)) {
    facts.has_logo = true;
    MemberFacts logo;
    logo.offset = static_cast<uint32_t>(block->at);
    // The method name for data stored without compression, which is why both sizes below are
    // equal.
    logo.method = "-lh0-";
    logo.packed_size = static_cast<uint32_t>(block->bitmap.size());
    logo.original_size = logo.packed_size;
    logo.load_segment = core::kLogoLoadSegment;
    logo.name = "LOGO.BMP";
    logo.is_logo = true;
    facts.logo = logo;
    facts.picture = PictureFacts{Read32(block->bitmap, 18), Read32(block->bitmap, 22), 8, 256,
                                 block->placement};
  }
  facts.can_take_logo = true;
  return facts;
}

// Lists the member at the start of the image and, if there is one, the logo block; members between
// them are not listed.
core::Result<std::vector<MemberFacts>> ListMembers(ByteView image) {
  if (core::Status s = CheckImage(image); !s) return s.error();
  MemberFacts first;
  first.method.assign(reinterpret_cast<const char*>(&image[2]), 5);
  first.packed_size = Read32(image, 7);
  first.original_size = Read32(image, 11);
  first.load_offset = Read16(image, 15);
  first.load_segment = Read16(image, 17);
  // A name length beyond the image is cut: a length byte of 200 in a 64-byte image gives 42.
  // CheckImage has made sure that the subtraction cannot go below zero.
  const size_t name_length = std::min<size_t>(image[21], image.size() - 22);
  first.name.assign(reinterpret_cast<const char*>(&image[22]), name_length);
  std::vector<MemberFacts> members{first};
  core::Result<ImageFacts> facts = InspectImage(image);
  if (facts && facts->logo) members.push_back(*facts->logo);
  return members;
}

core::Result<Bytes> InsertLogo(ByteView image, ByteView bitmap, const InsertOptions& options) {
  if (core::Status s = CheckImage(image); !s) return s.error();
  if (core::Status s = CheckBitmap(bitmap, options.accept_unsigned); !s) return s.error();
  uint32_t offset = 0;
  uint32_t room = 0;
  MeasureRoom(image, offset, room);
  const uint64_t member = kBlockHeader + bitmap.size();
  // Equal is refused too, so at least one 0xFF byte stays behind the block: a bitmap of 1000 bytes
  // makes a member of 1021 and needs a room of 1022.
  if (member >= room) return MakeError(ErrorCode::kNoRoom, room, member);
  Bytes out(image.begin(), image.end());
  // Wipes the whole room first, so that a shorter new bitmap leaves no tail of an old one behind.
  std::fill_n(out.begin() + static_cast<ptrdiff_t>(offset), room, core::kFreeByte);
  uint8_t* p = out.data() + offset;
  std::memcpy(p, kMarker, kMarkerBytes);
  // Placement and length go in low byte first, as Read16 and Read32 expect them in FindBlock.
  p[kMarkerBytes] = static_cast<uint8_t>(options.placement);
  p[kMarkerBytes + 1] = static_cast<uint8_t>(options.placement >> 8);
  const auto length = static_cast<uint32_t>(bitmap.size());
  for (unsigned i = 0; i < 4; ++i)
    p[kMarkerBytes + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
  std::memcpy(p + kBlockHeader, bitmap.data(), bitmap.size());
  if (options.gray) {
    // The colour table turned gray by the usual weights (near enough for a stand-in).
    for (size_t i = 0; i < 256; ++i) {
      // Entries are blue, green, red and a spare byte that is left alone. The weights add up to
      // 100, so white stays 255, and pure red becomes 30 * 255 / 100 = 76. Only the copy in the
      // image changes, and GetLogoBitmap later returns the gray table.
      uint8_t* c = p + kBlockHeader + core::kBitmapHeadersBytes + 4 * i;
      const auto level = static_cast<uint8_t>((30 * c[2] + 59 * c[1] + 11 * c[0]) / 100);
      c[0] = c[1] = c[2] = level;
    }
  }
  return out;
}

core::Result<Bytes> ClearLogo(ByteView image) {
  if (core::Status s = CheckImage(image); !s) return s.error();
  const std::optional<Block> block = FindBlock(image);
  if (!block) return MakeError(ErrorCode::kNoLogo);
  Bytes out(image.begin(), image.end());
  // Header and bitmap both go back to 0xFF, so MeasureRoom can count them as free again. The image
  // keeps its size.
  std::fill_n(out.begin() + static_cast<ptrdiff_t>(block->at), kBlockHeader + block->bitmap.size(),
              core::kFreeByte);
  return out;
}

core::Result<Bytes> GetLogoBitmap(ByteView image) {
  if (core::Status s = CheckImage(image); !s) return s.error();
  const std::optional<Block> block = FindBlock(image);
  if (!block) return MakeError(ErrorCode::kNoLogo);
  return Bytes(block->bitmap.begin(), block->bitmap.end());
}

// Looks up each index in the table of three bytes per colour, so index 5 reads rgb[15] to rgb[17].
// The table must cover every index in use; alpha is always opaque.
std::vector<uint8_t> Frame::ToRgba() const {
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < indices.size(); ++i) {
    const size_t c = size_t{indices[i]} * 3;
    rgba[4 * i] = rgb[c];
    rgba[4 * i + 1] = rgb[c + 1];
    rgba[4 * i + 2] = rgb[c + 2];
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

core::Result<Frame> RenderLogoData(ByteView logo_data) {
  if (core::Status s = CheckBitmap(logo_data, true); !s) return s.error();
  Frame frame;
  frame.indices.assign(static_cast<size_t>(Frame::kWidth) * Frame::kHeight, 0);
  frame.rgb.assign(256 * 3, 0);
  for (size_t i = 0; i < 256; ++i) {
    for (size_t k = 0; k < 3; ++k) {
      // Turns the table's blue, green, red order into red, green, blue, and clears the low two
      // bits so that six remain: 0xFF becomes 0xFC.
      frame.rgb[3 * i + k] =
          static_cast<uint8_t>(logo_data[core::kBitmapHeadersBytes + 4 * i + 2 - k] & 0xFC);
    }
  }
  const auto width = static_cast<int>(Read32(logo_data, 18));
  const auto height = static_cast<int>(Read32(logo_data, 22));
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  const uint16_t placement = Read16(logo_data, 0);
  int x = (Frame::kWidth - width) / 2;
  int y = (Frame::kHeight - height) / 2;
  // Only bits 4 to 7 choose the position: 0x0120 gives 2, the top right. The label bit and the
  // 0x0100 bit have no effect here, and values outside 1 to 4 keep the centre worked out above.
  switch ((placement >> 4) & 0xF) {
    case 1:
      x = 0, y = 0;
      break;
    case 2:
      x = Frame::kWidth - width, y = 0;
      break;
    case 3:
      x = Frame::kWidth - width, y = Frame::kHeight - height;
      break;
    case 4:
      x = 0, y = Frame::kHeight - height;
      break;
    default:
      break;
  }
  // The screen around the picture is black, as the first black entry of the table draws it.
  for (uint8_t i = 0;; ++i) {
    // Tested after the low bits were cleared, so a source entry of 3, 2, 1 counts as black. If no
    // entry does, the surroundings keep index 0 and its colour.
    if ((frame.rgb[3 * i] | frame.rgb[3 * i + 1] | frame.rgb[3 * i + 2]) == 0) {
      std::fill(frame.indices.begin(), frame.indices.end(), i);
      break;
    }
    // Needed because i has 8 bits: it would wrap from 255 to 0 and the loop would never end.
    if (i == 255) break;
  }
  const size_t pixels = Read32(logo_data, 10);
  for (int k = 0; k < height; ++k) {
    // Bitmap rows are stored bottom-up, so screen row 0 of a picture 100 high comes from stored
    // row 99.
    const size_t row = pixels + static_cast<size_t>(height - 1 - k) * stride;
    // Copies width bytes, not stride, to leave out the padding. Nothing is clipped here, so the
    // size limits in CheckBitmap must not exceed the frame.
    std::memcpy(&frame.indices[static_cast<size_t>(y + k) * Frame::kWidth + static_cast<size_t>(x)],
                &logo_data[row], static_cast<size_t>(width));
  }
  return frame;
}

core::Result<Frame> RenderImageLogo(ByteView image) {
  if (core::Status s = CheckImage(image); !s) return s.error();
  const std::optional<Block> block = FindBlock(image);
  // No logo is not an error here, unlike in GetLogoBitmap: the result is a frame with an all-black
  // table.
  if (!block) {
    Frame black;
    black.indices.assign(static_cast<size_t>(Frame::kWidth) * Frame::kHeight, 0);
    black.rgb.assign(256 * 3, 0);
    return black;
  }
  // A copy, because RenderLogoData expects the placement word in the first two bytes and the image
  // itself must not change.
  Bytes data(block->bitmap.begin(), block->bitmap.end());
  data[0] = static_cast<uint8_t>(block->placement);
  data[1] = static_cast<uint8_t>(block->placement >> 8);
  return RenderLogoData(data);
}

}  // namespace bioslogo::app
