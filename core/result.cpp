// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/result.h"

namespace bioslogo::core {
namespace {

// Turns an error code into fixed words: a short name for programs and a sentence for people. Both
// public functions go through one lookup in one constant table, so a code's name and text cannot
// come from different rows. A code that the table does not hold gets a fallback string instead of
// a null pointer. Nothing here changes at run time, and the strings last as long as the program.
struct CodeWords {
  ErrorCode code;
  // Goes out through ErrorName for JSON, so rewording one changes what programs that read that
  // output see.
  const char* name;
  // Holds none of an error's numbers or its detail; a caller that wants to show those takes them
  // from the Error itself.
  const char* text;
};

// The rows follow the enum's order for the reader only: the lookup compares codes, so a row may
// stand anywhere. A new ErrorCode needs a row here; without one it still compiles, but reads as
// "unknown error" and "unknown".
constexpr CodeWords kWords[] = {
    {ErrorCode::kNone, "none", "no error"},
    {ErrorCode::kTruncated, "truncated", "the data ends before it is complete"},
    {ErrorCode::kOutOfMemory, "out_of_memory", "there is not enough memory"},
    {ErrorCode::kHeaderChecksum, "header_checksum", "the member header's checksum is wrong"},
    {ErrorCode::kUnknownMethod, "unknown_method", "the member uses an unknown method"},
    {ErrorCode::kBadTable, "bad_table", "the packed data is damaged (bad Huffman table)"},
    {ErrorCode::kMemberTooLarge, "member_too_large", "the logo is too large to be a logo"},
    {ErrorCode::kChainChecksum, "chain_checksum",
     "no member header checks out: not a BIOS image of this kind"},
    {ErrorCode::kHeaderSizeZero, "header_size_zero", "a member header has the size 0"},
    {ErrorCode::kBadAttribute, "bad_attribute", "a member header has a wrong attribute"},
    {ErrorCode::kBadLevel, "bad_level", "a member header is not of level 1"},
    {ErrorCode::kNoLogo, "no_logo", "the image has no logo"},
    {ErrorCode::kLogoNotLast, "logo_not_last", "the logo is not the last member of the image"},
    {ErrorCode::kNoRoom, "no_room", "the new logo does not fit the room of the image"},
    {ErrorCode::kOverSizeLimit, "over_size_limit",
     "the new logo is larger than an image of this kind can take"},
    {ErrorCode::kNotBitmap, "not_bitmap", "the file is not a bitmap"},
    {ErrorCode::kBitmapDamaged, "bitmap_damaged", "the bitmap file is damaged"},
    {ErrorCode::kBitmapDepth, "bitmap_depth", "the bitmap does not have 8 bits per pixel"},
    {ErrorCode::kBitmapTooHigh, "bitmap_too_high", "the bitmap is higher than 480 lines"},
    {ErrorCode::kBitmapTooWide, "bitmap_too_wide", "the bitmap is wider than 640 pixels"},
    {ErrorCode::kNotEnoughColours, "not_enough_colours",
     "the bitmap's colour table cannot take the colours of the boot messages"},
    {ErrorCode::kLogoNotBitmap, "logo_not_bitmap", "the logo is in a format that cannot be shown"},
    {ErrorCode::kPictureUnreadable, "picture_unreadable", "the picture cannot be read"},
    {ErrorCode::kPictureTooLarge, "picture_too_large", "the picture is too large"},
    {ErrorCode::kPictureKind, "picture_kind",
     "the file is not a picture of a kind that is read (JPEG, PNG, WebP, GIF, TIFF, HEIF, AVIF "
     "or BMP)"},
    {ErrorCode::kNoVesa, "no_vesa", "the screen has no 640 x 480 mode with 256 colours"},
    {ErrorCode::kCannotOpen, "cannot_open", "the file cannot be opened"},
    {ErrorCode::kCannotWrite, "cannot_write", "the file cannot be written"},
    {ErrorCode::kVerifyFailed, "verify_failed",
     "the new image does not give back the logo that was put in"},
    {ErrorCode::kLogoDoesNotFit, "logo_does_not_fit",
     "not even a small picture fits the room of the image"},
    {ErrorCode::kNoBitmapLogoCode, "no_bitmap_logo_code",
     "this BIOS has no code that shows a bitmap logo: the board would not show it, and some "
     "boards stop on it"},
    {ErrorCode::kDecoderStopped, "decoder_stopped", "the picture's decoder stopped"},
    {ErrorCode::kCannotRead, "cannot_read", "the file cannot be read"},
    {ErrorCode::kIsDirectory, "is_directory", "the file is a directory"},
    {ErrorCode::kNotRegularFile, "not_regular_file", "the file is not a regular file"},
    {ErrorCode::kFileTooLarge, "file_too_large", "the file is too large"},
    {ErrorCode::kFileInUse, "file_in_use", "the file is in use by another program"},
    {ErrorCode::kFileChanged, "file_changed", "the file changed while it was being edited"},
    {ErrorCode::kCannotCreate, "cannot_create", "no new file can be made"},
    {ErrorCode::kTooManyTempFiles, "too_many_temp_files", "too many temporary files"},
};

// Scans from the top and gives the first row that matches, so a second row for the same code would
// have no effect. The pointer leads into the constant table and is not to be freed.
const CodeWords* Find(ErrorCode code) {
  for (const CodeWords& w : kWords) {
    if (w.code == code) return &w;
  }
  // Reached for a value without a row, such as a number cast to ErrorCode; both callers test for
  // it.
  return nullptr;
}

}  // namespace

// kNone has a row of its own and gives "no error", which keeps success apart from the fallback for
// a code not found.
const char* ErrorText(ErrorCode code) {
  const CodeWords* w = Find(code);
  return w != nullptr ? w->text : "unknown error";
}

const char* ErrorName(ErrorCode code) {
  const CodeWords* w = Find(code);
  // Differs from every name in the table, so it cannot be mistaken for a listed code.
  return w != nullptr ? w->name : "unknown";
}

}  // namespace bioslogo::core
