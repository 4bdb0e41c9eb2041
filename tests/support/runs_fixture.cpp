// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/runs_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "support/bios_image.h"

namespace bioslogo::testing {

// Holds the exact console texts that runs of the program are compared with, and builds the BIOS
// images and logo members those runs work on. Images start from the same two-member chain; a logo
// member, if wanted, follows it, then 0xFF free space and 16 zero bytes. LogoDataOf turns a test
// bitmap into logo data, and PackWithBiostool can compress such data into a member for
// ImageWithMember or WithMemberAt.
const std::string kBanner = "bioslogo Version 2.0  Copyright (C) 2026 The bioslogo Authors\n";
const std::string kLicenceNotice =
    "Licence GPL-3.0-or-later: the GNU General Public License, version 3 or later.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// `base` appears in the title and the syntax lines, `path` only in the examples. The text ends
// without a newline.
std::string UsageText(const std::string& base, const std::string& path) {
  return base + " Version 2.0  Copyright (C) 2026 The bioslogo Authors\n" + "Usage:" + base +
         " [BIOSfile] [BmpFile] [/s][/f[<command1>]|/a[<command2>]]\n" + "      " + base +
         " [BIOSfile] [BmpFile] [/g]\n" + "      " + base + " [BIOSfile] [/d]\n" +
         "Bmpfile must be Windows bitmap file (256 color).\n"
         "/f: Display logo only while booting. [Default]\n"
         "/a: Display logo and booting message.\n"
         "    <command1> define logo position:\n"
         "    0: center of the screen. [Default]  1: top left corner.\n"
         "    2: top right corner.                3: bottom right corner.\n"
         "    4: bottom left corner.\n"
         "    <command2> define logo position:\n"
         "    2: top right corner. [Default]      3: bottom right corner.\n"
         "/g: Get logo bitmap from BIOSfile.\n"
         "/d: Display Logo of BIOSfile.\n"
         "/s: Translate BmpFile color logo to gray logo.\n"
         "Examples:" +
         path + " 256logo.bin myphoto.bmp\n" + "         " + path +
         " 256logo.bin myfirst.bmp /f2\n" + "         " + path + " 256logo.bin myfirst.bmp /a3\n" +
         "         " + path + " 256logo.bin myfirst.bmp /g\n" + "         " + path +
         " 256logo.bin /d";
}

const std::string kUsage = UsageText("bioslogo", "bioslogo");

// The space before the newline belongs to the expected output.
std::string CheckingLine(const std::string& bmp_name) {
  return "Checking " + bmp_name + " file, please wait moment... \n";
}

namespace {

// Aborts if the built size differs from kChainEnd, since tests use that constant as the place
// where the next member starts. By the sizes noted below it is 0x153 + 0x9B = 0x1EE.
ImageBuilder Chain() {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);  // 0x153 bytes
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);        // 0x9B bytes
  if (b.size() != kChainEnd) std::abort();
  return b;
}

}  // namespace

std::vector<uint8_t> ImageWithoutLogo(size_t free_bytes) {
  ImageBuilder b = Chain();
  b.Fill(free_bytes, 0xFF);
  b.Fill(16, 0x00);
  return b.bytes;
}

std::vector<uint8_t> ImageWithMember(const std::vector<uint8_t>& member, size_t free_bytes) {
  ImageBuilder b = Chain();
  b.Append(member);
  b.Fill(free_bytes, 0xFF);
  b.Fill(16, 0x00);
  return b.bytes;
}

// `at` is the start of the member. The checksum is redone after the change so that the attribute
// byte, not a stale checksum, is what a reader objects to. The image is taken by value, so the
// caller's copy stays intact.
std::vector<uint8_t> WithBadAttribute(std::vector<uint8_t> image, size_t at) {
  image[at + 19] = 0x21;
  FixChecksum(image, at);
  return image;
}

TestBitmap SmallBitmap() {
  return PlainBitmap(16, 8);
}

// Expects an untruncated 8-bit bitmap with a positive height. Row padding and the reserved palette
// bytes become zero, whatever the test bitmap put there.
std::vector<uint8_t> LogoDataOf(const TestBitmap& bitmap, uint16_t placement) {
  std::vector<uint8_t> data = bitmap.Bytes();
  const uint32_t off = bitmap.OffBits();
  const uint32_t stride = (bitmap.width + 3) / 4 * 4;
  for (uint32_t r = 0; r < bitmap.height; ++r) {
    for (uint32_t x = bitmap.width; x < stride; ++x) data[off + r * stride + x] = 0;
  }
  for (size_t entry = 0; entry * 4 + 3 < bitmap.palette.size(); ++entry)
    data[54 + entry * 4 + 3] = 0;
  // Drops the padding of the last stored row, so this follows the loop that writes there. A 5 x 2
  // picture has stride 8 and keeps 8 + 5 = 13 pixel bytes.
  data.resize(off + (bitmap.height - 1) * stride + bitmap.width);
  // The placement word replaces the two signature bytes.
  WriteLe16(data.data(), placement);
  return data;
}

// Runs the tool inside its own scratch directory, so the relative names resolve there, and returns
// the member together with what the tool printed. A nonzero exit aborts the test program.
PackedMember PackWithBiostool(const std::vector<uint8_t>& logo_data, const std::string& name) {
  ScratchDir dir;
  WriteBytes(dir / "logo.dat", logo_data);
  ProcessOptions options;
  options.cwd = dir.path();
  ProcessResult r = RunProcess(BiostoolBinary(), {"pack", "logo.dat", "member.lzh", name}, options);
  if (r.exit_code != 0) std::abort();
  return {ReadBytes(dir / "member.lzh"), r.out};
}

// Overwrites bytes in place and keeps the image length; a member that would run past the end
// aborts.
std::vector<uint8_t> WithMemberAt(std::vector<uint8_t> image, uint32_t at,
                                  const std::vector<uint8_t>& member) {
  if (at + member.size() > image.size()) std::abort();
  std::copy(member.begin(), member.end(), image.begin() + at);
  return image;
}

// Sorted because directory order is unspecified. Subdirectories are listed by name but not
// entered.
std::vector<std::string> EntriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bioslogo::testing
