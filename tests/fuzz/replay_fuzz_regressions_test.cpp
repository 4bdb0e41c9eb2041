// SPDX-License-Identifier: GPL-3.0-or-later
// The committed fuzz regression inputs of the command line, the codec, the module walk and
// the bitmap check, replayed through the entry functions of their fuzz targets.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_bitmap_check.h"
#include "fuzz/fuzz_bitmap_decode.h"
#include "fuzz/fuzz_command_line.h"
#include "fuzz/fuzz_convert_decode.h"
#include "fuzz/fuzz_decoder_protocol.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_lh5_encoder.h"
#include "fuzz/fuzz_module_walk.h"
#include "fuzz/fuzz_unpack_member.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"
#include "support/regression_replay.h"

namespace bioslogo {
namespace {

using testing::ReplayFuzzRegressions;
using testing::ScratchDir;
using Input = std::vector<uint8_t>;

TEST(FuzzRegressions, CommandLine) {
  ReplayFuzzRegressions("fuzz_command_line", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzCommandLine(data.data(), data.size());
  });
}

// The decoder's requests and answers: each committed input parses and comes back the same
// through its encoder (the target aborts otherwise).
TEST(FuzzRegressions, DecoderProtocol) {
  ReplayFuzzRegressions("fuzz_decoder_protocol", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzDecoderProtocol(data.data(), data.size());
  });
}

// Beyond not crashing: every good picture of the set decodes into the target's box (in both
// builds, so that a loader the sanitizer build lacks or a kind that is no longer admitted
// shows), and a file of a kind that is not read is refused as such.
TEST(FuzzRegressions, ConvertDecode) {
  int decoded = 0;
  ReplayFuzzRegressions("fuzz_convert_decode", [&](const Input& data, const ScratchDir&) {
    fuzz::FuzzConvertDecode(data.data(), data.size());
    const uint8_t choice = data.empty() ? 0 : data[0];
    convert::DecodeOptions options;
    options.box = convert::Box{16u + (choice & 0x3Fu), 12u + (choice >> 6) * 8u};
    core::Result<convert::RgbaPicture> picture = convert::DecodePicture(data, options);
    if (!convert::PictureKind(data)) {
      ASSERT_FALSE(picture);
      EXPECT_EQ(picture.error().code, core::ErrorCode::kPictureKind);
      return;
    }
    if (!picture) return;
    ++decoded;
    EXPECT_LE(picture->width, options.box.width);
    EXPECT_LE(picture->height, options.box.height);
    EXPECT_EQ(picture->rgba.size(), size_t{picture->width} * picture->height * 4);
  });
  // alpha.png, gradient.{gif,jpg,png,tif,webp} and the bitmaps of every depth.
  EXPECT_GE(decoded, 12) << "fewer good pictures decode than the set holds";
}

// The own bitmap decoding: the good bitmaps of the set decode to the sides their headers
// declare, and the damaged ones are refused as damaged.
TEST(FuzzRegressions, BitmapDecode) {
  int decoded = 0;
  int damaged = 0;
  ReplayFuzzRegressions("fuzz_bitmap_decode", [&](const Input& data, const ScratchDir&) {
    fuzz::FuzzBitmapDecode(data.data(), data.size());
    core::Result<picture::DecodedBitmap> bitmap =
        picture::DecodeBitmap(data, fuzz::kBitmapDecodePixels);
    if (bitmap) {
      ++decoded;
    } else if (bitmap.error().code == core::ErrorCode::kBitmapDamaged) {
      ++damaged;
    }
  });
  EXPECT_EQ(decoded, 13) << "the good bitmaps: every depth, RLE4, RLE8, bit fields, headers";
  EXPECT_EQ(damaged, 9) << "the damaged bitmaps";
}

// Beyond not crashing: where the engine takes the target's logo into an input, the walk
// of the new image ends with that logo, at the offset the inspection named, and the logo
// member decodes to the size its header declares; the logo comes back as a bitmap of the
// inserted one's pixels.
TEST(FuzzRegressions, Engine) {
  int accepted = 0;
  ReplayFuzzRegressions("fuzz_engine", [&](const Input& data, const ScratchDir&) {
    fuzz::FuzzEngine(data.data(), data.size());
    const uint8_t choice = data.empty() ? 0 : data[0];
    const std::span<const engine::PlacementChoice> choices = core::kPlacements;
    engine::InsertOptions options;
    options.placement = choices[choice % choices.size()].word;
    options.gray = (choice & 0x80) != 0;
    const uint32_t side = 8 + (choice & 0x0F);
    const std::vector<uint8_t> picture = fuzz::EngineBitmap(side);
    core::Result<engine::Bytes> inserted = engine::InsertLogo(data, picture, options);
    if (!inserted) return;
    ++accepted;
    core::Result<engine::ImageFacts> before = engine::InspectImage(data);
    ASSERT_TRUE(before);
    core::Result<std::vector<engine::MemberFacts>> members = engine::ListMembers(*inserted);
    ASSERT_TRUE(members);
    ASSERT_FALSE(members->empty());
    const engine::MemberFacts& last = members->back();
    EXPECT_TRUE(last.is_logo);
    EXPECT_EQ(last.offset, before->new_logo_offset);
    core::Result<lzh::UnpackedMember> logo = lzh::UnpackMember(*inserted, last.offset);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->data.size(), last.original_size);
    // The logo comes back as the bitmap up to its last pixel: the headers, the 256-entry
    // table, the rows but the last padded to 4 bytes, and the last row.
    core::Result<engine::Bytes> back = engine::GetLogoBitmap(*inserted);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 54 + 1024 + (side + 3) / 4 * 4 * (side - 1) + side);
  });
  EXPECT_GT(accepted, 0) << "no regression input takes a logo: the property is not exercised";
}

// A member that decodes gives as many bytes as its header declares.
TEST(FuzzRegressions, UnpackMember) {
  int decoded = 0;
  ReplayFuzzRegressions("fuzz_unpack_member", [&](const Input& data, const ScratchDir&) {
    fuzz::FuzzUnpackMember(data.data(), data.size());
    core::Result<lzh::UnpackedMember> whole =
        lzh::UnpackMember(data, 0, fuzz::kLargestUnpackOutput);
    if (!whole || whole->end_of_archive || whole->unknown_method) return;
    core::Result<lzh::LzhHeaderFields> header = lzh::ParseLzhHeader(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(whole->data.size(), header->original_size);
    ++decoded;
  });
  EXPECT_GT(decoded, 0) << "no regression input decodes: the property is not exercised";
}

TEST(FuzzRegressions, Lh5Encoder) {
  auto encoder = std::make_unique<lzh::Lh5Encoder>();
  ReplayFuzzRegressions("fuzz_lh5_encoder", [&](const Input& data, const ScratchDir&) {
    fuzz::FuzzLh5Encoder(*encoder, data.data(), data.size());
  });
}

TEST(FuzzRegressions, ModuleWalk) {
  ReplayFuzzRegressions("fuzz_module_walk", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzModuleWalk(data.data(), data.size());
  });
}

TEST(FuzzRegressions, BitmapCheck) {
  ReplayFuzzRegressions("fuzz_bitmap_check", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzBitmapCheck(data.data(), data.size());
  });
}

}  // namespace
}  // namespace bioslogo
