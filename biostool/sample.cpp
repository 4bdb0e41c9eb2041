// SPDX-License-Identifier: GPL-3.0-or-later
// biostool sample: makes the demo's own sample files. No real firmware is involved: the
// BIOS image is a chain of LZH members of generated content, laid out as real images are
// (a 0x5000:0000 member first with its two-byte trailer, other modules behind it, 0xFF free
// space, and a block of other bytes at the end where a real image keeps its boot block); the
// bitmap is a 256-colour picture drawn by code. The system module holds the three pieces of
// code by which a BIOS is known to show bitmap logos, so that biostool puts a logo into it.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "biostool/pictures/sample_picture.h"
#include "core/byte_order.h"
#include "core/format.h"
#include "files/file_util.h"
#include "lzh/header.h"
#include "lzh/member_writer.h"

namespace bioslogo::biostool {
namespace {

constexpr size_t kImageSize = 256 * 1024;
constexpr size_t kBootBlockSize = 8 * 1024;

struct SampleModule {
  const char* name;
  uint16_t segment;
  uint16_t offset;
  size_t size;
  uint32_t seed;
};

const SampleModule kModules[] = {
    {"system.bin", 0x5000, 0x0000, 65536, 1},
    {"setup.bin", 0x1000, 0x0000, 24000, 2},
    {"option.rom", 0x4100, 0x0000, 12000, 3},
    {"fonts.bin", 0x1800, 0x0000, 8192, 4},
};

// Code-like content: short instruction-like patterns, tables and text, repeated with
// variation so it compresses the way real modules do.
std::vector<uint8_t> ModuleContent(size_t size, uint32_t seed) {
  std::vector<uint8_t> data;
  data.reserve(size);
  uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
  };
  static const char kText[] = "bioslogo sample module - generated content, not firmware. ";
  while (data.size() < size) {
    switch (next() % 4) {
      case 0:
        for (const char* c = kText; *c != '\0'; ++c) data.push_back(static_cast<uint8_t>(*c));
        break;
      case 1:
        for (int i = 0; i < 32; ++i)
          data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(i) * (seed + 1)));
        break;
      case 2: {
        uint8_t op = next();
        for (int i = 0; i < 16; ++i) {
          data.push_back(op);
          data.push_back(next());
        }
        break;
      }
      default:
        for (int i = 0; i < 24; ++i) data.push_back(next());
        break;
    }
  }
  data.resize(size);
  return data;
}

// The calls of a BIOS that shows bitmap logos: set the 640 x 480 x 256 mode, ask for its
// facts, check that the bitmap has 8 bits per pixel.
const std::vector<uint8_t> kBitmapLogoCode[] = {
    {0xB8, 0x02, 0x4F, 0xBB, 0x01, 0x01, 0xCD, 0x10},
    {0xB8, 0x01, 0x4F, 0xB9, 0x01, 0x01, 0xCD, 0x10},
    {0x26, 0x8B, 0x45, 0x0E, 0x3D, 0x08, 0x00},
};

// The system module's content: generated, with that code at three places.
std::vector<uint8_t> SystemContent(size_t size, uint32_t seed) {
  std::vector<uint8_t> data = ModuleContent(size, seed);
  size_t at = size / 4;
  for (const std::vector<uint8_t>& code : kBitmapLogoCode) {
    std::copy(code.begin(), code.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    at += size / 4;
  }
  return data;
}

// One member of the image: the member file that PackMember makes, its load address put in.
std::vector<uint8_t> MakeMember(const SampleModule& m) {
  const bool system = m.segment == core::kTrailer2LoadSegment && m.offset == 0;
  core::Result<lzh::PackedMember> packed = lzh::PackMember(
      system ? SystemContent(m.size, m.seed) : ModuleContent(m.size, m.seed), m.name);
  if (!packed) return {};
  std::vector<uint8_t> member = std::move(packed->bytes);
  core::WriteLe16(member.data() + core::kLzhLoadOffsetAt, m.offset);
  core::WriteLe16(member.data() + core::kLzhLoadSegmentAt, m.segment);
  member[core::kLzhChecksumAt] =
      lzh::HeaderChecksum(member.data() + core::kLzhMethodAt, member[core::kLzhSizeAt]);
  // The member file ends with one 0x00 byte, the member's trailer in the image; the
  // 0x5000:0000 module has a trailer of two bytes.
  if (system) member.push_back(0x00);
  return member;
}

struct SampleArgs {
  std::string bios_out;
  std::string bmp_out;
  bool force = false;
};

// Both files made complete beside their names, then renamed into place, as every
// replacement is. Without `force`, a file that appeared under either name since the command
// began stays ("exists; --force replaces it"); false after the failure line.
Exit RunSample(const SampleArgs& args) {
  const bool force = args.force;
  if (OutputsAreOne(args.bios_out, args.bmp_out) || KeepsExisting(args.bios_out, force) ||
      KeepsExisting(args.bmp_out, force)) {
    return Exit::kFailure;
  }
  std::vector<uint8_t> image;
  for (const SampleModule& m : kModules) {
    std::vector<uint8_t> member = MakeMember(m);
    if (member.empty()) break;
    image.insert(image.end(), member.begin(), member.end());
  }
  if (image.empty() || image.size() + kBootBlockSize >= kImageSize) {
    return Fail(args.bios_out, "the sample modules could not be made");
  }
  image.resize(kImageSize - kBootBlockSize, 0xFF);
  std::vector<uint8_t> boot = ModuleContent(kBootBlockSize, 9);
  image.insert(image.end(), boot.begin(), boot.end());

  const std::vector<uint8_t> picture = SamplePicture();
  return WriteOutAll({{args.bios_out, &image}, {args.bmp_out, &picture}}, force);
}

}  // namespace

void AddSampleCommand(Context& context) {
  auto args = std::make_shared<SampleArgs>();
  Context::Command& c = context.Add("sample", "make the sample BIOS image and bitmap",
                                    [args] { return RunSample(*args); });
  c.app->add_option("BIOS_OUT", args->bios_out, "the sample BIOS image to write")->required();
  c.app->add_option("BMP_OUT", args->bmp_out, "the sample bitmap to write")->required();
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::biostool
