#include "picture/bitmap_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/console.h"
#include "app/file_util.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "lzh/header.h"
#include "picture/bitmap_geometry.h"
#include "picture/bitmap_layout.h"
#include "picture/logo_data.h"
#include "picture/picture_files.h"

namespace bioslogo {
namespace {

// The decoded pixels of an RLE8 bitmap, written at positions of the whole file. Writes at
// or after `limit` are dropped; the copy grows to the furthest pixel written.
struct Rle8Output {
  std::vector<uint8_t>& bytes;
  uint64_t limit;

  void Fill(uint64_t at, uint8_t value, uint32_t count) {
    uint64_t end = std::min(at + count, limit);
    if (at >= end) return;
    if (bytes.size() < end) bytes.resize(static_cast<size_t>(end), 0);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), value);
  }
};

}  // namespace

std::optional<std::vector<uint8_t>> ExpandRle8Data(const std::vector<uint8_t>& source) {
  if (source.size() < kBitmapHeadersBytes) return std::nullopt;
  const uint32_t off_bits = ReadLe32(source.data() + kBfOffBits);
  if (off_bits < kBitmapHeadersBytes || off_bits > source.size()) return std::nullopt;

  const uint32_t width = ReadLe32(source.data() + kBiWidth) & 0xFFFF;
  const int32_t height = static_cast<int16_t>(ReadLe32(source.data() + kBiHeight) & 0xFFFF);
  const uint32_t stride = BitmapRowStride(width, ReadLe16(source.data() + kBiBitCount));
  const uint32_t image_size = stride * static_cast<uint32_t>(height);  // 32-bit, as stored

  std::vector<uint8_t> copy(source.begin(), source.begin() + off_bits);
  WriteLe32(copy.data() + kBfSize, image_size + off_bits);
  WriteLe32(copy.data() + kBiSizeImage, image_size);
  WriteLe32(copy.data() + kBiCompression, 0);

  // Only the stored rows can ever be read from the copy; a picture larger than any the
  // check accepts is rejected right after the expansion, so its copy need not be whole.
  const uint64_t rows = height > 0 ? static_cast<uint64_t>(height) : 0;
  Rle8Output out{copy, off_bits + std::min<uint64_t>(rows * stride, kMaxPictureBytes)};

  size_t in = off_bits;
  auto next = [&](uint8_t& b) {
    if (in >= source.size()) return false;
    b = source[in++];
    return true;
  };
  int64_t r = 0;
  uint64_t at = off_bits;
  for (;;) {
    uint8_t first, second;
    if (!next(first) || !next(second)) break;
    if (first > 0) {  // encoded run
      out.Fill(at, second, first);
      at += first;
    } else if (second == 0) {  // end of line
      ++r;
      if (r == height) break;
      at = off_bits + static_cast<uint64_t>(r) * stride;
    } else if (second == 1 || second == 2) {  // end of bitmap; a delta is not followed
      break;
    } else {  // absolute run, padded to a whole word
      uint32_t copied = 0;
      uint8_t pixel;
      while (copied < second && next(pixel)) {
        out.Fill(at++, pixel, 1);
        ++copied;
      }
      if (copied < second) break;
      if ((second & 1) != 0 && !next(pixel)) break;
    }
  }
  return copy;
}

bool ExpandRle8Bitmap(const std::string& source, const std::string& destination) {
  std::vector<uint8_t> loaded = LoadWholeFile(source);
  FilePtr out(std::fopen(destination.c_str(), "w+b"));
  if (!out) {
    Print("Not open file %s", destination.c_str());
    EndRun(1);
  }
  std::optional<std::vector<uint8_t>> copy = ExpandRle8Data(loaded);
  if (!copy) return false;
  loaded = std::vector<uint8_t>();
  if (!WriteAndClose(std::move(out), *copy)) {
    // The file was created but not filled: say what went wrong.
    Print("Could not write %s: %s\n", destination.c_str(), std::strerror(errno));
    EndRun(1);
  }
  return true;
}

std::string CheckBitmap(const std::string& bmp_name, const RunOptions& options) {
  const char* name = bmp_name.c_str();
  FilePtr in = OpenExisting(bmp_name, "rb");
  if (!in) {
    Print("Not open file %s\n\n", name);
    ShowUsage(options.program_path, false);
    EndRun(1);
  }
  Print("Checking %s file, please wait moment... \n", name);

  std::string expanded;
  auto reject = [&](bool with_usage) {
    in.reset();
    if (with_usage) ShowUsage(options.program_path, false);
    if (!expanded.empty()) RemoveTempFile(expanded);
    EndRun(0);
  };
  auto reject_damaged = [&]() {
    Print("%s is a damaged bitmap file\n\n", name);
    reject(true);
  };

  uint8_t file_header[kFileHeaderBytes] = {};
  size_t got = std::fread(file_header, 1, sizeof file_header, in.get());
  (void)got;  // what a short file lacks reads as zero
  if (!options.n && ReadLe16(file_header + kBfType) != kBitmapSignature) {
    Print("%s is not a bitmap file\n\n", name);
    reject(true);
  }

  // The prefix up to the pixels is read as one block; its length comes from the file, so it
  // must lie in the file before it sizes anything.
  const uint32_t off_bits = ReadLe32(file_header + kBfOffBits);
  const int64_t length = FileLength(in.get());
  if (off_bits < kBitmapHeadersBytes || length < 0 || off_bits > static_cast<uint64_t>(length)) {
    reject_damaged();
  }
  std::vector<uint8_t> header;
  try {
    header.assign(off_bits - kFileHeaderBytes, 0);
  } catch (const std::bad_alloc&) {
    Print("Out of memory!");
    reject(false);
  }
  got = std::fread(header.data(), 1, header.size(), in.get());
  in.reset();
  // Offsets in the file minus the file header.
  auto field32 = [&](size_t offset) { return ReadLe32(header.data() + offset - kFileHeaderBytes); };
  const uint16_t bit_count = ReadLe16(header.data() + kBiBitCount - kFileHeaderBytes);

  if (bit_count != 8) {
    Print("%s is a %ubit bitmap file not supported\n\n", name, unsigned{bit_count});
    reject(true);
  }
  if (field32(kBiCompression) != 0) {
    expanded = MakeTempName();
    if (!ExpandRle8Bitmap(bmp_name, expanded)) reject_damaged();
  }
  if (field32(kBiHeight) > kMaxBitmapHeight) {
    Print("The height of the %s bitmap couldn't be larger than 480!\n\n", name);
    reject(false);
  }
  if (field32(kBiWidth) > kMaxBitmapWidth) {
    Print("The width of the %s bitmap couldn't be larger than 640!\n\n", name);
    reject(false);
  }
  if (!ColourTableFits(ColourTableEntries(field32(kBiClrUsed)), off_bits)) reject_damaged();
  header = std::vector<uint8_t>();

  std::string logo_name = MakeTempName();
  LogoConversion result = ConvertBitmapToLogo(expanded.empty() ? bmp_name : expanded, logo_name,
                                              options.s, PlacementCode(options.placement_index));
  if (!expanded.empty()) RemoveTempFile(expanded);
  expanded.clear();
  if (result != LogoConversion::kConverted) {
    RemoveTempFile(logo_name);
    if (result == LogoConversion::kDamaged) reject_damaged();  // changed since the check
    Print("Not enough colours in %s for the boot messages!\n\n", name);
    reject(false);
  }
  return logo_name;
}

}  // namespace bioslogo
