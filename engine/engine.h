// SPDX-License-Identifier: GPL-3.0-or-later
// The operations that every face calls, over memory: they take the bytes of a BIOS image
// and of a bitmap and give back new bytes, facts or a typed error. Nothing here prints,
// reads a key, touches a file or ends the run, so biostool, the browser page and bioslogo's
// runs share them (bioslogo's insertion and clear are these, with an observer that says its
// messages and keeps its files). For an 8-bit bitmap, InsertLogo gives byte for byte the
// image that `bioslogo IMAGE BITMAP /CODE` writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/placement.h"
#include "core/progress.h"
#include "core/result.h"

namespace bioslogo::engine {

class ChangeObserver;  // insertion_steps.h

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// ---- placement codes ----
// A code ("f0" ... "f41", "a2", "a3"), its LogoPlacement word and its description.
using PlacementChoice = core::Placement;
// The word for a code, compared without regard to case; "a" alone means "a2".
std::optional<uint16_t> PlacementFromCode(std::string_view code);
// The first code of the table whose word this is, or nothing for a word no code gives.
const PlacementChoice* PlacementForWord(uint16_t word);
// Each placement once (the first code of its word), in the order of the words: each place
// without and then with the "Booting Progress" label, the places with the boot messages last.
std::vector<PlacementChoice> DistinctPlacements();
// The placements as the faces offer them (biostool insert's help, the page's list): the
// distinct placements in two groups, the logo alone and the logo with the boot messages.
struct PlacementGroup {
  const char* title;  // "The logo alone, while the machine boots"
  std::vector<PlacementChoice> placements;
};
std::vector<PlacementGroup> PlacementGroups();

// ---- inspection ----
struct MemberFacts {
  uint32_t offset = 0;
  std::string method;  // "-lh5-"
  uint32_t packed_size = 0;
  uint32_t original_size = 0;
  uint16_t load_segment = 0;
  uint16_t load_offset = 0;
  std::string name;
  bool is_logo = false;
};

struct PictureFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits_per_pixel = 0;
  uint32_t colours = 0;
  uint16_t placement_word = 0;
};

// Whether the image's BIOS shows a bitmap logo: its system module (5000:0000) decoded holds
// the code that does (kShows), decodes without it (kShowsNone), or there is no system module
// or it does not decode (kNotKnown).
enum class BitmapLogoSupport { kShows, kShowsNone, kNotKnown };

struct ImageFacts {
  uint64_t image_size = 0;
  bool has_logo = false;
  std::optional<MemberFacts> logo;
  // The logo member's whole length in the image: its header, its data and its trailer.
  uint64_t logo_member_length = 0;
  std::optional<PictureFacts> picture;  // when the logo decodes to logo data
  bool logo_decodes = false;            // the logo member decodes, whatever its data's format
  // Where a new logo member goes and the 0xFF bytes it has there once the old logo is
  // erased, as the insertion measures them.
  uint32_t new_logo_offset = 0;
  uint32_t room = 0;
  bool resynced = false;
  // Whether an insertion can work on the image, and why not. An image whose BIOS shows no
  // bitmap logo takes none either (kNoBitmapLogoCode): only an insertion without the BIOS
  // check puts one in.
  bool can_take_logo = false;
  core::ErrorCode problem = core::ErrorCode::kNone;
  // The same problem with the numbers that its error carries (the offset of a logo that is
  // not the last member ...), for the words of the faces.
  core::Error problem_error;
  BitmapLogoSupport bitmap_logo = BitmapLogoSupport::kNotKnown;
  uint8_t sum8 = 0;  // the 8-bit sum of every byte of the image; insert and clear keep it
};

// The picture facts of logo data (or of a bitmap file), or nothing when its headers are not
// those of a picture the screen can read.
std::optional<PictureFacts> PictureFactsOf(ByteView logo_data);
// The facts `biostool info` shows. An image that is not a BIOS image of this kind gives an
// error (kChainChecksum, kHeaderSizeZero ...).
core::Result<ImageFacts> InspectImage(ByteView image);
// The length that every logo member of the image must be shorter than: its free space, or
// the size limit of an image found without resynchronisation when that is smaller.
uint64_t LogoMemberBound(const ImageFacts& facts);
// The length of the largest logo member that the image takes: one byte less than
// LogoMemberBound; 0 when it takes none.
uint64_t LargestLogoMember(const ImageFacts& facts);
// Every member of the chain, on past a logo that is not the last member.
core::Result<std::vector<MemberFacts>> ListMembers(ByteView image);
// Whether the image's BIOS shows a bitmap logo (kNotKnown for an image whose chain has no
// system module).
BitmapLogoSupport BiosBitmapLogoSupport(ByteView image);

// ---- changes ----
struct InsertOptions {
  uint16_t placement = 0;                // the LogoPlacement word
  bool gray = false;                     // /s
  bool accept_unsigned = false;          // /n: a bitmap without "BM"
  bool exact_info_header = false;        // biostool: biSize 40 and one plane, or kBitmapDamaged
  std::string member_name = "LOGO.BMP";  // stored as the member's name (cut as the header needs)
  core::PackObserver* observer = nullptr;
  // Refuse (kNoBitmapLogoCode) an image whose BIOS shows no bitmap logo. bioslogo's
  // insertion does not look at the BIOS's code.
  bool bios_check = false;
};
// The image with the bitmap as its logo member, or why it cannot be. `member_length`, when
// given, receives the length of the member file made (header, data and its 0x00 end); a
// member that does not fit gives it as the error's size (kNoRoom, kOverSizeLimit; a member
// too long for both the room and the size limit is told against the smaller of the two). The
// member's trailer balances the 8-bit sum: the new image has the old one's. `observer`, when
// given, hears of every step (insertion_steps.h) and, unless options.observer is given, of
// the packing's progress. Every error says whom it is about: the bitmap's checks the picture, the
// packing the member, the rest the image (core::Subject).
core::Result<Bytes> InsertLogo(ByteView image, ByteView bitmap, const InsertOptions& options,
                               uint64_t* member_length = nullptr,
                               ChangeObserver* observer = nullptr);
// The length of the member file that InsertLogo makes of the bitmap with `options`, by
// packing alone (the image is not looked at). Errors: those of InsertLogo about the bitmap.
core::Result<uint64_t> LogoMemberLength(ByteView bitmap, const InsertOptions& options);
// How many colours of the bitmap the insertion with `options` merges into another to make
// room for the boot messages' black, white and gray (placements with the boot messages
// only): the pixel values whose pixels it changes. 0 when it changes no pixel. Errors: those
// of InsertLogo about the bitmap.
core::Result<uint32_t> MergedMessageColours(ByteView bitmap, const InsertOptions& options);
// The image without its logo member, the last byte of the free run there set so that the
// 8-bit sum stays the old image's. `observer`, when given, hears of the walk.
core::Result<Bytes> ClearLogo(ByteView image, ChangeObserver* observer = nullptr);
// The logo as the bitmap file that /g writes.
core::Result<Bytes> GetLogoBitmap(ByteView image);
// The logo member's decoded data as it is stored, whatever its format (kUnknownMethod for a
// member the codec cannot decode).
core::Result<Bytes> GetLogoData(ByteView image);

// ---- the screen ----
struct Frame {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  std::vector<uint8_t> indices;  // kWidth x kHeight, top line first
  std::vector<uint8_t> rgb;      // 256 x 3, 8-bit components as the screen shows them
  std::vector<uint8_t> ToRgba() const;
};
// The screen as the preview draws the image's logo (black when it has none).
core::Result<Frame> RenderImageLogo(ByteView image);
// The screen as the preview draws logo data.
core::Result<Frame> RenderLogoData(ByteView logo_data);

}  // namespace bioslogo::engine
