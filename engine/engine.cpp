// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's operations. InsertLogo and ClearLogo run the steps of insertion_steps.h, over
// memory, for every face: bioslogo's runs call them with an observer that keeps their files
// and says their messages, so for an 8-bit bitmap InsertLogo gives byte for byte the image
// that the insertion run writes.
#include "engine/engine.h"

#include <algorithm>
#include <array>

#include "bios/bitmap_logo_code.h"
#include "bios/logo_extraction.h"
#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "core/bitmap_header.h"
#include "core/format.h"
#include "core/placement.h"
#include "engine/insertion_steps.h"
#include "lzh/member_writer.h"
#include "picture/logo_data.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"

namespace bioslogo::engine {
namespace {

using core::ErrorCode;
using core::MakeError;

// The offset is copied as the walk gave it, so it counts from the start of the walked view;
// ListMembers rebases it. Whether the member is the logo is the caller's decision.
MemberFacts FactsOf(const bios::ChainMember& m, bool is_logo) {
  MemberFacts f;
  f.offset = m.offset;
  f.method = m.method;
  f.packed_size = m.packed_size;
  f.original_size = m.original_size;
  f.load_segment = m.load_segment;
  f.load_offset = m.load_offset;
  f.name = m.name;
  f.is_logo = is_logo;
  return f;
}

// Segment and offset must both match; the member's name plays no part.
bool IsLogoAddress(const bios::ChainMember& m) {
  return m.load_segment == core::kLogoLoadSegment && m.load_offset == core::kLogoLoadOffset;
}

// The first finding of a walk that says the image is not one this system can read.
std::optional<core::Error> HeaderFinding(const bios::WalkResult& walk) {
  // Findings of other kinds are passed over, so an image that has them is still described.
  for (const core::Error& e : walk.findings) {
    if (bios::IsHeaderFinding(e.code)) return e;
  }
  return std::nullopt;
}

// The logo data with the placement word stamped in, as it goes into the member.
core::Result<Bytes> StampedLogoData(ByteView bitmap, const InsertOptions& options) {
  // The word is stamped before any packing, because the member's length depends on the bytes that
  // are packed.
  core::Result<Bytes> logo = MakeLogoData(bitmap, options);
  if (!logo) return logo.error();
  picture::StampPlacement(*logo, options.placement);
  return logo;
}

// Any other answer becomes kNotKnown. InspectImage refuses an insertion on kShowsNone alone, so a
// BIOS that could not be judged can still take a logo.
BitmapLogoSupport SupportOf(bios::BitmapLogoCode code) {
  switch (code) {
    case bios::BitmapLogoCode::kFound:
      return BitmapLogoSupport::kShows;
    case bios::BitmapLogoCode::kMissing:
      return BitmapLogoSupport::kShowsNone;
    default:
      return BitmapLogoSupport::kNotKnown;
  }
}

}  // namespace

// Expands each palette index to four bytes. An index reaches 255, so rgb must hold all 768 bytes;
// index 5, for example, reads rgb[15] to rgb[17].
std::vector<uint8_t> Frame::ToRgba() const {
  std::vector<uint8_t> rgba(indices.size() * 4);
  for (size_t i = 0; i < indices.size(); ++i) {
    const size_t c = 3 * size_t{indices[i]};
    rgba[4 * i] = rgb[c];
    rgba[4 * i + 1] = rgb[c + 1];
    rgba[4 * i + 2] = rgb[c + 2];
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

std::optional<PictureFacts> PictureFactsOf(ByteView logo_data) {
  core::Result<preview::LogoHeader> h = preview::ReadLogoHeader(logo_data);
  if (!h) return std::nullopt;
  PictureFacts p;
  p.width = static_cast<uint32_t>(h->width);
  p.height = static_cast<uint32_t>(h->height);
  p.bits_per_pixel = h->bit_count;
  // This second parse serves the colour count alone. If it fails, the count is taken as 0 and the
  // depth decides below.
  const core::Result<core::BitmapHeader> fields = core::ParseBitmapHeader(logo_data);
  const uint32_t clr_used = fields ? fields->clr_used : 0;
  // A count of 0 in the header stands for the full palette of the depth: 4 bits give 16 colours, 8
  // bits give 256. Above 8 bits there is no implied palette, so the result stays 0.
  p.colours = clr_used != 0 ? clr_used : (h->bit_count <= 8 ? 1u << h->bit_count : 0);
  p.placement_word = h->placement;
  return p;
}

core::Result<ImageFacts> InspectImage(ByteView image) {
  ImageFacts facts;
  facts.image_size = image.size();
  const bios::WalkResult read = bios::Walk(image, bios::WalkMode::kRead);
  std::optional<core::Error> header = HeaderFinding(read);
  // A header finding is an error only when no member was read before it. With some members read,
  // the facts gathered so far are returned with the problem set, and can_take_logo stays false.
  if (header && read.members.empty()) return *header;
  facts.sum8 = bios::ByteSum8(image);
  facts.bitmap_logo = SupportOf(bios::FindBitmapLogoCode(image, read));
  facts.resynced = read.resynced;
  if (header) {
    facts.problem = header->code;
    facts.problem_error = *header;
    return facts;
  }
  // The empty check must come before back(). The logo counts here only as the last member read.
  if (read.logo_found && !read.members.empty() && IsLogoAddress(read.members.back())) {
    facts.has_logo = true;
    facts.logo = FactsOf(read.members.back(), true);
    facts.logo_member_length = read.logo_record_length;
    core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(image, read);
    // A logo packed with an unknown method still has has_logo and its member facts; logo_decodes
    // stays false and picture stays empty.
    if (logo && !logo->unknown_method) {
      facts.logo_decodes = true;
      std::optional<PictureFacts> p = PictureFactsOf(logo->data);
      if (p) facts.picture = *p;
    }
  }
  // Measured apart from the read walk above, so the room comes from the insertion's own rules. A
  // failure here becomes the problem in the facts, not an error of this function.
  core::Result<bios::InsertionRoom> copy = bios::MeasureInsertionRoom(image);
  if (copy) {
    facts.new_logo_offset = copy->logo_pos;
    facts.room = copy->room;
    facts.can_take_logo = copy->room > 0;
    // Lack of room is told before a BIOS without bitmap logo code, so an image with both reports
    // kNoRoom.
    if (!facts.can_take_logo) {
      facts.problem = ErrorCode::kNoRoom;
      facts.problem_error = MakeError(ErrorCode::kNoRoom, copy->room);
    } else if (facts.bitmap_logo == BitmapLogoSupport::kShowsNone) {
      facts.can_take_logo = false;
      facts.problem = ErrorCode::kNoBitmapLogoCode;
      facts.problem_error = MakeError(ErrorCode::kNoBitmapLogoCode);
    }
  } else {
    facts.problem = copy.error().code;
    facts.problem_error = copy.error();
    // With no measured place to give, the position from the read walk is used; room stays 0.
    facts.new_logo_offset = read.logo_pos;
  }
  return facts;
}

core::Result<std::vector<MemberFacts>> ListMembers(ByteView image) {
  std::vector<MemberFacts> list;
  uint64_t base = 0;
  // A logo that is not the last member ends the described walk; the inspection goes on
  // with the chain behind it.
  for (;;) {
    // Each round walks a view that starts at base, so all positions in this walk count from there.
    const bios::WalkResult walk =
        bios::Walk(image.subspan(static_cast<size_t>(base)), bios::WalkMode::kRead);
    std::optional<core::Error> header = HeaderFinding(walk);
    // Only a failure with nothing listed is an error. A header finding in a later round ends the
    // list and keeps the members already found.
    if (header && list.empty() && walk.members.empty()) return *header;
    for (const bios::ChainMember& m : walk.members) {
      MemberFacts f = FactsOf(m, IsLogoAddress(m));
      // With base 0x20000, a member at 0x100 of the view is listed at 0x20100 of the image.
      f.offset = static_cast<uint32_t>(base + m.offset);
      list.push_back(f);
    }
    if (header || !walk.logo_found || !walk.logo_not_last) break;
    const uint64_t next = base + walk.logo_pos + walk.logo_record_length;
    // The next start must lie beyond this one, or the loop would not end, and inside the image, or
    // subspan would be out of range.
    if (next <= base || next >= image.size()) break;
    base = next;
  }
  return list;
}

core::Result<uint64_t> LogoMemberLength(ByteView bitmap, const InsertOptions& options) {
  core::Result<Bytes> logo = StampedLogoData(bitmap, options);
  if (!logo) return logo.error();
  core::Result<lzh::PackedMember> member =
      lzh::PackMember(*logo, options.member_name, options.observer);
  if (!member) return member.error();
  return uint64_t{member->bytes.size()};
}

core::Result<uint32_t> MergedMessageColours(ByteView bitmap, const InsertOptions& options) {
  // Without the boot messages no colours are reserved, so the bitmap is not even checked here.
  if (!core::IsWithBootMessages(options.placement)) return 0u;
  core::Result<Bytes> reserved = StampedLogoData(bitmap, options);
  if (!reserved) return reserved.error();
  // The logo data is made twice, with and without the reservation, and the pixel bytes are
  // compared. All other options stay equal, so a difference comes from the reservation.
  InsertOptions plain = options;
  plain.placement = core::WithoutBootMessages(options.placement);
  core::Result<Bytes> kept = StampedLogoData(bitmap, plain);
  if (!kept) return kept.error();
  const core::Result<core::BitmapHeader> kept_header = core::ParseBitmapHeader(*kept);
  if (!kept_header) return 0u;
  // Both have the same headers; the reservation changes pixel values only after them.
  const size_t pixels = kept_header->off_bits;
  const size_t end = std::min(kept->size(), reserved->size());
  std::array<bool, 256> merged{};
  for (size_t i = pixels; i < end; ++i) {
    // Marked by the original value, so a colour counts once however many pixels change: 500 pixels
    // going from 7 to 8 add one.
    if ((*kept)[i] != (*reserved)[i]) merged[(*kept)[i]] = true;
  }
  return static_cast<uint32_t>(std::count(merged.begin(), merged.end(), true));
}

BitmapLogoSupport BiosBitmapLogoSupport(ByteView image) {
  return SupportOf(bios::FindBitmapLogoCode(image, bios::Walk(image, bios::WalkMode::kRead)));
}

namespace {

// The room is looked at first, as bioslogo does; a member too long for the room and for the
// size limit of an image without resynchronisation as well is told against the smaller of
// the two, the one that names the largest logo this image takes.
core::Error AgainstTheSmallerBound(const core::Error& error, const bios::InsertionRoom& room) {
  // When the limit is below the room, a member too long for the room is too long for the limit as
  // well. The member's length is carried over in the new error's size. A resynchronised image has
  // no such limit and keeps kNoRoom.
  if (error.code == ErrorCode::kNoRoom && !room.resynced && core::kLogoMemberLimit < room.room) {
    return MakeError(ErrorCode::kOverSizeLimit, core::kLogoMemberLimit, error.size);
  }
  return error;
}

// Passes everything on to the caller's observer, and notes the room the walk found.
class RoomNoted final : public ChangeObserver {
 public:
  // A null observer is replaced by the member nobody_, so the forwarding methods need no check.
  // next_ may then point into this object, so a copy would still refer to the first one's nobody_.
  explicit RoomNoted(ChangeObserver* next) : next_(next != nullptr ? next : &nobody_) {}
  void OnWindowStep() override { next_->OnWindowStep(); }
  void OnLengthLimited() override { next_->OnLengthLimited(); }
  bool Walked(const bios::WalkResult& walk, const bios::WorkingCopy* copy) override {
    // Noted before the call is passed on, so the room is known even when the caller's observer
    // stops the run. Without a working copy, room keeps its initial value.
    if (copy != nullptr) room = bios::InsertionRoom{copy->logo_pos, copy->room, 0, copy->resynced};
    return next_->Walked(walk, copy);
  }
  bool Packing(ByteView logo_data) override { return next_->Packing(logo_data); }
  bool Packed(const lzh::PackedMember& member) override { return next_->Packed(member); }

  bios::InsertionRoom room;

 private:
  ChangeObserver nobody_;
  ChangeObserver* next_;
};

}  // namespace

core::Result<Bytes> InsertLogo(ByteView image, ByteView bitmap, const InsertOptions& options,
                               uint64_t* member_length, ChangeObserver* observer) {
  // The bitmap is checked before the image is looked at, so when both are bad the error is about
  // the picture.
  core::Result<Bytes> logo = MakeLogoData(bitmap, options, observer);
  if (!logo) return core::About(core::Subject::kPicture, logo.error());
  RoomNoted noted(observer);
  core::Result<Bytes> inserted = InsertLogoData(image, *logo, options, member_length, &noted);
  if (!inserted) {
    return core::About(core::Subject::kImage, AgainstTheSmallerBound(inserted.error(), noted.room));
  }
  return inserted;
}

// The bound is exclusive: a member must be shorter than it. For a resynchronised image the room
// alone decides.
uint64_t LogoMemberBound(const ImageFacts& facts) {
  if (!facts.resynced && facts.room > core::kLogoMemberLimit) return core::kLogoMemberLimit;
  return facts.room;
}

uint64_t LargestLogoMember(const ImageFacts& facts) {
  const uint64_t shorter_than = LogoMemberBound(facts);
  // The test for 0 keeps the unsigned subtraction from wrapping to a huge length.
  return shorter_than > 0 ? shorter_than - 1 : 0;
}

core::Result<Bytes> ClearLogo(ByteView image, ChangeObserver* observer) {
  const bios::WalkResult walk = bios::Walk(image, bios::WalkMode::kInsertion);
  core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image, walk);
  // The observer hears of the walk even when the preparation failed, then with a null copy; its
  // refusal takes precedence over the preparation's error.
  if (observer != nullptr && !observer->Walked(walk, copy ? &*copy : nullptr)) {
    return MakeError(ErrorCode::kCannotWrite);
  }
  if (!copy) return copy.error();
  (void)bios::KeepImageSum(*copy);
  // The sum must be balanced before this check, which compares the cleared bytes with the image's
  // sum.
  core::Status sound = CheckClearedImage(copy->bytes, copy->image_sum);
  if (!sound) return sound.error();
  return std::move(copy->bytes);
}

core::Result<Bytes> GetLogoData(ByteView image) {
  core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(image);
  if (!logo) return logo.error();
  if (logo->unknown_method) return MakeError(ErrorCode::kUnknownMethod, logo->method_byte);
  return std::move(logo->data);
}

core::Result<Bytes> GetLogoBitmap(ByteView image) {
  core::Result<Bytes> data = GetLogoData(image);
  if (!data) return data;
  core::Result<preview::LogoHeader> header = preview::ReadLogoHeader(*data);
  if (!header) return header.error();
  // Other depths are refused here; GetLogoData still gives their stored bytes.
  if (header->bit_count != 8) return MakeError(ErrorCode::kBitmapDepth, header->bit_count);
  picture::RestoreSignature(*data);
  return data;
}

// Draws into a surface in memory, then reads back the pixels and all 256 colour registers, so the
// colours are those the drawing left in the registers.
core::Result<Frame> RenderLogoData(ByteView logo_data) {
  preview::MemorySurface screen;
  core::Result<preview::DrawnLogo> drawn = preview::DrawLogo(logo_data, screen);
  if (!drawn) return drawn.error();
  Frame frame;
  frame.indices = screen.Frame();
  frame.rgb.resize(3 * 256);
  for (int i = 0; i < 256; ++i) {
    const preview::Rgb6 c = screen.Register(i);
    // Registers hold 6-bit components, 0 to 63; times 4 the brightest becomes 252, not 255.
    frame.rgb[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(c.red * 4);
    frame.rgb[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(c.green * 4);
    frame.rgb[3 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>(c.blue * 4);
  }
  return frame;
}

core::Result<Frame> RenderImageLogo(ByteView image) {
  core::Result<Bytes> data = GetLogoData(image);
  if (!data) {
    // Only a missing logo gives the black screen; a logo that cannot be decoded remains an error.
    if (data.error().code != ErrorCode::kNoLogo) return data.error();
    Frame black;
    black.indices.assign(size_t{Frame::kWidth} * Frame::kHeight, 0);
    black.rgb.assign(3 * 256, 0);
    return black;
  }
  return RenderLogoData(*data);
}

}  // namespace bioslogo::engine
