// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/plain_words.h"

#include <cstdio>

namespace bioslogo::engine {

using core::ErrorCode;

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is still to come: for 96512, i = 2
    // leaves three digits, which gives "96,512". The test i > 0 keeps a comma off the front when
    // the digit count is itself a multiple of three, as in 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string LargestLogoWords(uint64_t shorter_than) {
  // The bound is exclusive, so 84736 is told as 84,735. A bound of 0 has to be caught here,
  // because the unsigned subtraction below would wrap to a huge number; a bound of 1 would leave
  // room for zero bytes only.
  if (shorter_than <= 1) return "this image takes no logo member at all";
  return "the largest logo this image takes is " + GroupedNumber(shorter_than - 1) + " bytes";
}

std::string LogoTakesWords(uint64_t member_length, uint64_t largest_member) {
  return "the logo takes " + GroupedNumber(member_length) + " of " + GroupedNumber(largest_member) +
         " bytes";
}

std::string RoomWords(const ImageFacts& facts) {
  const uint64_t largest = LargestLogoMember(facts);
  // The "takes N of M" form needs both numbers. When either is 0, or there is no logo, the text
  // falls back to the bound alone, which LargestLogoWords lowers by one itself.
  if (facts.logo && facts.logo_member_length > 0 && largest > 0) {
    return LogoTakesWords(facts.logo_member_length, largest);
  }
  return LargestLogoWords(LogoMemberBound(facts));
}

std::string PlainReason(const core::Error& error) {
  switch (error.code) {
    // Both codes carry the same pair: size is the length the new member needs, and value is the
    // length it must stay below.
    case ErrorCode::kNoRoom:
    case ErrorCode::kOverSizeLimit:
      return "the new logo needs " + GroupedNumber(error.size) + " bytes; " +
             LargestLogoWords(error.value);
    case ErrorCode::kLogoDoesNotFit: {
      // The fit's failure carries what its last try needed, and in how many colours.
      if (error.size == 0) return "not even a small picture fits: " + LargestLogoWords(error.value);
      // For this code the offset field holds a number of colours, not a position in a file: 16
      // gives ", in 16 colours,". With 0 the phrase is left out and the sentence still reads
      // whole.
      const std::string colours =
          error.offset != 0 ? ", in " + std::to_string(error.offset) + " colours," : "";
      return "not even a small picture fits: the last try" + colours + " needs " +
             GroupedNumber(error.size) + " bytes; " + LargestLogoWords(error.value);
    }
    case ErrorCode::kUnknownMethod: {
      char method[8];
      // The value is the method's character itself, not a number to print: 0x35 is '5' and gives
      // "-lh5-".
      std::snprintf(method, sizeof method, "%c", static_cast<char>(error.value));
      return std::string("the member uses an unknown method (-lh") + method + "-)";
    }
    case ErrorCode::kBitmapDepth:
      return "the bitmap has " + std::to_string(error.value) +
             " bits per pixel; a logo bitmap has 8 (biostool insert converts other pictures)";
    case ErrorCode::kBitmapTooHigh:
      return "the bitmap is " + std::to_string(error.value) + " lines high; a logo has at most 480";
    case ErrorCode::kBitmapTooWide:
      return "the bitmap is " + std::to_string(error.value) +
             " pixels wide; a logo has at most 640";
    case ErrorCode::kMemberTooLarge:
      return "the logo declares " + GroupedNumber(error.value) + " bytes: too large to be a logo";
    case ErrorCode::kPictureUnreadable:
      // A file of no kind that is read is kPictureKind, with words of its own.
      if (static_cast<core::PictureUnreadableWhy>(error.value) ==
          core::PictureUnreadableWhy::kCutShort) {
        return std::string(core::ErrorText(error.code)) + ": the file ends before the picture";
      }
      return core::ErrorText(error.code);
    case ErrorCode::kDecoderStopped:
      // The picture decoder's reason, its control bytes and backslashes escaped.
      return std::string(core::ErrorText(ErrorCode::kPictureUnreadable)) +
             " (its decoder stopped: " + error.detail + ")";
    // Here value is what the picture has and size is the limit, the other way round from kNoRoom,
    // where size is what is needed and value the bound.
    case ErrorCode::kPictureTooLarge:
      return std::string(core::ErrorText(error.code)) + " (" + GroupedNumber(error.value) +
             " pixels, at most " + GroupedNumber(error.size) + ")";
    case ErrorCode::kLogoNotLast:
      return "the logo is not the last member of the image (at offset " +
             GroupedNumber(error.offset) + "), so a new one cannot be put in";
    case ErrorCode::kHeaderSizeZero:
    case ErrorCode::kBadAttribute:
    case ErrorCode::kBadLevel:
      return std::string(core::ErrorText(error.code)) + " (at offset " +
             GroupedNumber(error.offset) + ")";
    // Codes without a case here get their fixed text alone, so numbers that a new code carries
    // stay untold until it has a case of its own.
    default:
      return core::ErrorText(error.code);
  }
}

std::string BoardWords(BitmapLogoSupport support) {
  switch (support) {
    case BitmapLogoSupport::kShows:
      return "this BIOS shows bitmap logos";
    case BitmapLogoSupport::kShowsNone:
      return "this BIOS shows no bitmap logo: a logo put in would not be shown, and some boards "
             "stop on it";
    default:
      return "whether this BIOS shows a bitmap logo is not known";
  }
}

std::string NotKnownWarning() {
  return "whether this BIOS shows a bitmap logo is not known; the logo is put in all the same";
}

std::optional<uint64_t> LogoInAnotherFormat(const ImageFacts& facts) {
  if (!facts.logo) return std::nullopt;
  // An 8-bit picture is the one kind that gives no length. A logo without a decoded picture, or
  // with one of another depth, falls through to its unpacked size.
  if (facts.picture && facts.picture->bits_per_pixel == 8) return std::nullopt;
  return facts.logo->original_size;
}

}  // namespace bioslogo::engine
