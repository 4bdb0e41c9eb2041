// SPDX-License-Identifier: GPL-3.0-or-later
// Results of the libraries: a value, or an error made of one code, the few numbers a
// message about it needs, whom it is about, the system's errno and a detail. The libraries
// never print; each face turns an error into its own words in one place (bioslogo's
// messages live in classic/, biostool's failure lines in biostool/modern.cpp over
// engine::PlainReason, the page's plain words start from ErrorText).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace bioslogo::core {

enum class ErrorCode : uint8_t {
  kNone = 0,
  // Data that ends before a structure it must hold, or an offset outside it.
  kTruncated,
  kOutOfMemory,

  // ---- lzh ----
  kHeaderChecksum,  // the header's checksum does not match its body
  kUnknownMethod,   // value: the fourth method byte
  kBadTable,        // a Huffman table of the data is not a complete code
  kMemberTooLarge,  // value: the declared original size

  // ---- bios ----
  kChainChecksum,   // no header checks out up to the end of the image
  kHeaderSizeZero,  // offset: the header's offset
  kBadAttribute,    // offset: the header's offset
  kBadLevel,        // offset: the header's offset
  kNoLogo,          // the chain ends without a logo member
  kLogoNotLast,     // offset: the logo member's offset
  kNoRoom,          // size: the member's length, value: the room
  kOverSizeLimit,   // size: the member's length, value: the limit

  // ---- picture ----
  kNotBitmap,          // no "BM" signature
  kBitmapDamaged,      // the headers, the colour table or the pixels do not lie in the file
  kBitmapDepth,        // value: the bit count
  kBitmapTooHigh,      // value: the height
  kBitmapTooWide,      // value: the width
  kNotEnoughColours,   // the colour table cannot take the colours of the boot messages
  kLogoNotBitmap,      // logo data that does not start with a bitmap info header
  kPictureUnreadable,  // a picture that cannot be decoded; value: why, where it is known
                       // (PictureUnreadableWhy)
  kPictureTooLarge,    // value: the picture's size in pixels, size: the most that is taken
  kPictureKind,        // a file of a kind that the pictures are not read from

  // ---- preview ----
  kNoVesa,

  // ---- operations over files and the checks of the faces ----
  kCannotOpen,
  kCannotWrite,
  kVerifyFailed,      // a new image does not give back the logo data that was packed, or its
                      // 8-bit sum is not the old image's
  kLogoDoesNotFit,    // size: the last try's member length, value: the room, offset: the
                      // last try's colour count where the fit chose colours
  kNoBitmapLogoCode,  // the image's BIOS has no code that shows a bitmap logo

  // ---- the picture decoder ----
  kDecoderStopped,  // the picture decoder stopped; detail: why, in words, escaped

  // ---- files (system_error: the system's errno; detail: what failed, where it is not
  // the code alone) ----
  kCannotRead,        // a file that was opened cannot be read (or locked)
  kIsDirectory,       // a directory where a file is read
  kNotRegularFile,    // a device, a FIFO or (ENOTTY) a terminal where a file is read
  kFileTooLarge,      // size: the file's length, or the bound it grew beyond
  kFileInUse,         // another program holds the file's lock
  kFileChanged,       // the file being edited is no longer the one that was read
  kCannotCreate,      // no new file could be made
  kTooManyTempFiles,  // the temporary-file registry is full; detail: the file, removed again
};

// Why a picture cannot be read (kPictureUnreadable's value), where the decoder knows it.
enum class PictureUnreadableWhy : uint64_t {
  kNotKnown = 0,
  kCutShort = 1,  // the file ends before the picture does
};

// Whom an error is about: the step that knows which of its inputs failed says so (About), so
// that a face names that file without guessing from the code.
enum class Subject : uint8_t {
  kNone = 0,  // not said: the face names the file it works on
  kImage,     // the BIOS image
  kPicture,   // the picture or bitmap that goes in
  kOutput,    // a file that is written
  kMember,    // a member of the image's chain
};

struct Error {
  ErrorCode code = ErrorCode::kNone;
  uint64_t value = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  Subject subject = Subject::kNone;
  int system_error = 0;  // the system's errno, where a call of the system failed; 0 for none
  std::string detail;    // words the code does not hold (another program's reason), or ""
};

inline Error MakeError(ErrorCode code, uint64_t value = 0, uint64_t size = 0, uint64_t offset = 0) {
  Error error;
  error.code = code;
  error.value = value;
  error.size = size;
  error.offset = offset;
  return error;
}

// An error of a call of the system: its errno, and what failed in words ("" for none).
inline Error SystemError(ErrorCode code, int system_error, std::string detail = std::string()) {
  Error error;
  error.code = code;
  error.system_error = system_error;
  error.detail = std::move(detail);
  return error;
}

// The error as about `subject`, unless a step closer to it has said whom it is about.
inline Error About(Subject subject, Error error) {
  if (error.subject == Subject::kNone) error.subject = subject;
  return error;
}

// The code in plain words, for the modern faces ("the header checksum does not match").
const char* ErrorText(ErrorCode code);
// A stable name of the code in snake_case ("header_checksum"), for JSON.
const char* ErrorName(ErrorCode code);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  explicit operator bool() const { return state_.index() == 0; }
  bool ok() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  explicit operator bool() const { return error_.code == ErrorCode::kNone; }
  bool ok() const { return error_.code == ErrorCode::kNone; }
  const Error& error() const { return error_; }

 private:
  Error error_;
};

using Status = Result<void>;

}  // namespace bioslogo::core
