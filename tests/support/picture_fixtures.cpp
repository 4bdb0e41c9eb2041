// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/picture_fixtures.h"

#include "core/byte_order.h"

namespace bioslogo::testing {

// Supplies the conversion tests with pictures and reads colours back out of results. Pictures come
// from the ImageMagick binary named here, from a hand-assembled RLE4 file, or from an in-memory
// gradient. PixelAt and BitmapTable both return PixelRgb, so a decoded pixel and a table entry can
// be compared channel by channel.
fs::path ImageMagickBinary() {
  return "/usr/bin/convert-im6.q16";
}

// A failed run is recorded without ending the test, so the caller has to look at the result before
// using the output file.
bool RunImageMagick(const std::vector<std::string>& args) {
  ProcessResult r = RunProcess(ImageMagickBinary(), args);
  if (r.exit_code != 0) ADD_FAILURE() << "ImageMagick failed: " << r.err;
  return r.exit_code == 0;
}

// Red is the background and the other three quadrants are drawn over it. Rectangle corners are
// inclusive, hence the - 1 terms: 8 x 6 gives blue 4,0 to 7,2 and white 0,3 to 3,5. Both sizes
// must be at least 2. The caller appends the output name.
std::vector<std::string> QuadrantsSource(int width, int height) {
  const std::string w = std::to_string(width - 1), h = std::to_string(height - 1);
  const std::string mx = std::to_string(width / 2), my = std::to_string(height / 2);
  const std::string mx1 = std::to_string(width / 2 - 1), my1 = std::to_string(height / 2 - 1);
  return {"-size",
          std::to_string(width) + "x" + std::to_string(height),
          "xc:red",
          "-fill",
          "blue",
          "-draw",
          "rectangle " + mx + ",0 " + w + "," + my1,
          "-fill",
          "white",
          "-draw",
          "rectangle 0," + my + " " + mx1 + "," + h,
          "-fill",
          "black",
          "-draw",
          "rectangle " + mx + "," + my + " " + w + "," + h};
}

// Rows are top-down with four bytes per pixel; alpha is dropped. x and y must lie inside the
// picture.
PixelRgb PixelAt(const convert::RgbaPicture& picture, uint32_t x, uint32_t y) {
  const uint8_t* p = &picture.rgba[(size_t{y} * picture.width + x) * 4];
  return {p[0], p[1], p[2]};
}

std::vector<uint8_t> Rle4Bitmap() {
  // Four entries stored as blue, green, red, reserved, so {0, 0, 255, 0} is red. With them the
  // pixels start at 54 + 16 = 70 and the file is 80 bytes long.
  const std::vector<uint8_t> table = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  // Rows bottom-up: 8 pixels of colour 3; end of line; 4 of colour 1, 4 of colour 2; end of
  // bitmap.
  const std::vector<uint8_t> data = {8, 0x33, 0, 0, 4, 0x11, 4, 0x22, 0, 1};
  const uint32_t off = 54 + static_cast<uint32_t>(table.size());
  std::vector<uint8_t> file(off + data.size(), 0);
  uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  core::WriteLe32(p + 2, static_cast<uint32_t>(file.size()));
  core::WriteLe32(p + 10, off);
  core::WriteLe32(p + 14, 40);
  core::WriteLe32(p + 18, 8);
  core::WriteLe32(p + 22, 2);
  core::WriteLe16(p + 26, 1);
  core::WriteLe16(p + 28, 4);
  core::WriteLe32(p + 30, 2);  // BI_RLE4
  core::WriteLe32(p + 34, static_cast<uint32_t>(data.size()));
  core::WriteLe32(p + 46, 4);
  std::copy(table.begin(), table.end(), file.begin() + 54);
  std::copy(data.begin(), data.end(), file.begin() + off);
  return file;
}

convert::RgbaPicture GradientPicture(uint32_t width, uint32_t height) {
  convert::RgbaPicture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* q = &p.rgba[(size_t{y} * width + x) * 4];
      // The max() guards keep a picture one pixel wide or high from dividing by zero. In a 5 x 3
      // picture, pixel (2, 1) becomes 127, 127, 128.
      q[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1u));
      q[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1u));
      q[2] = static_cast<uint8_t>(255 - (x + y) * 255 / std::max(width + height - 2, 1u));
      q[3] = 255;
    }
  }
  return p;
}

std::vector<PixelRgb> BitmapTable(const std::vector<uint8_t>& bmp) {
  std::vector<PixelRgb> table;
  if (bmp.size() < 54) return table;
  uint32_t entries = core::ReadLe32(&bmp[46]);
  if (entries == 0) entries = 256;
  // Stops at the last entry that lies whole in the file, whatever the header claims: 10 bytes
  // after the headers yield two entries.
  for (uint32_t i = 0; i < entries && 54 + 4 * i + 3 < bmp.size(); ++i) {
    const uint8_t* q = &bmp[54 + 4 * i];
    table.push_back({q[2], q[1], q[0]});
  }
  return table;
}

}  // namespace bioslogo::testing
