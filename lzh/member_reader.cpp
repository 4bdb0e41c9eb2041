// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/member_reader.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "lzh/header.h"

namespace bioslogo::lzh {
namespace {

// Turns the member at an offset of an image into its uncompressed bytes, whole or in pieces.
// UnpackMember drives a MemberReader: Start parses the header, picks the stored or the compressed
// way and sets the byte counts, then NextPiece is called until it gives an empty piece or an
// error. Both steps share remaining_, which falls by the size of each piece given out. Stored
// pieces are views of the image, decoded ones views of the decoder's window, so UnpackMember
// copies each before asking for the next.
bool IsAcceptedMethod(const char method[5]) {
  return std::memcmp(method, "-lh", 3) == 0 && method[4] == '-' &&
         (method[3] == '0' || method[3] == '4' || method[3] == '5');
}

}  // namespace

core::Result<MemberStart> MemberReader::Start(std::span<const uint8_t> image, uint32_t offset,
                                              uint32_t max_original_size) {
  // Cleared before the first return, so that after an error, an archive end or an unknown method
  // NextPiece gives an empty piece instead of going on with an earlier member.
  stored_ = false;
  remaining_ = 0;
  stored_left_ = 0;
  stored_data_ = {};
  if (offset >= image.size()) return core::MakeError(core::ErrorCode::kTruncated);
  const std::span<const uint8_t> at = image.subspan(offset);
  core::Result<LzhHeaderFields> header = ParseLzhHeader(at);
  if (!header) return header.error();
  const LzhHeaderFields& f = *header;

  MemberStart start;
  start.end_of_archive = f.end_of_archive;
  if (f.end_of_archive) return start;
  start.method_byte = static_cast<uint8_t>(f.method[3]);
  start.packed_size = f.packed_size;
  start.original_size = f.original_size;
  if (!IsAcceptedMethod(f.method)) {
    start.unknown_method = true;
    return start;
  }
  if (f.original_size > max_original_size) {
    return core::MakeError(core::ErrorCode::kMemberTooLarge, f.original_size);
  }
  start.stored = f.method[3] == '0';
  stored_ = start.stored;
  remaining_ = f.original_size;
  const std::span<const uint8_t> data = at.subspan(f.total_size);
  // With a packed size of 5000 and 3000 bytes left in the image this is 3000.
  start.data_in_image = data.size() < f.packed_size ? data.size() : size_t{f.packed_size};
  if (stored_) {
    // A stored member's data ends with its packed size: what follows is the next module.
    stored_left_ = f.packed_size;
    stored_data_ = data;
  } else {
    StartLh5Decoder(decoder_, data.first(start.data_in_image));
  }
  return start;
}

core::Result<std::span<const uint8_t>> MemberReader::NextPiece() {
  // An original size of 20000 comes out as 8192, 8192 and 3616 bytes, then an empty piece.
  const uint32_t n = remaining_ < kLh5WindowSize ? remaining_ : kLh5WindowSize;
  if (n == 0) return std::span<const uint8_t>();
  if (stored_) {
    // A piece is given whole or not at all. Zeroing remaining_ makes calls after the error return
    // an empty piece, so the error is reported once.
    if (n > stored_left_ || n > stored_data_.size()) {
      remaining_ = 0;
      return core::MakeError(core::ErrorCode::kTruncated);
    }
    const std::span<const uint8_t> piece = stored_data_.first(n);
    stored_data_ = stored_data_.subspan(n);
    stored_left_ -= n;
    remaining_ -= n;
    return piece;
  }
  if (!DecodeLh5(decoder_, n)) {
    remaining_ = 0;
    return core::MakeError(core::ErrorCode::kBadTable);
  }
  remaining_ -= n;
  return std::span<const uint8_t>(decoder_.window, n);
}

core::Result<UnpackedMember> UnpackMember(std::span<const uint8_t> image, uint32_t offset,
                                          uint32_t max_original_size) {
  std::unique_ptr<MemberReader> reader(new (std::nothrow) MemberReader);
  if (!reader) return core::MakeError(core::ErrorCode::kOutOfMemory);
  core::Result<MemberStart> start = reader->Start(image, offset, max_original_size);
  if (!start) return start.error();
  UnpackedMember member;
  member.end_of_archive = start->end_of_archive;
  member.unknown_method = start->unknown_method;
  member.method_byte = start->method_byte;
  if (start->end_of_archive || start->unknown_method) return member;
  // Stored data that the image does not hold whole cannot come out whole.
  if (start->stored && start->original_size > start->data_in_image) {
    return core::MakeError(core::ErrorCode::kTruncated);
  }
  // The pieces add up to at most original_size, so after this reserve the inserts below do not
  // reallocate.
  try {
    member.data.reserve(start->original_size);
  } catch (const std::bad_alloc&) {
    return core::MakeError(core::ErrorCode::kOutOfMemory, start->original_size);
  } catch (const std::length_error&) {
    return core::MakeError(core::ErrorCode::kOutOfMemory, start->original_size);
  }
  for (;;) {
    core::Result<std::span<const uint8_t>> piece = reader->NextPiece();
    if (!piece) return piece.error();
    if (piece->empty()) break;
    member.data.insert(member.data.end(), piece->begin(), piece->end());
  }
  return member;
}

}  // namespace bioslogo::lzh
