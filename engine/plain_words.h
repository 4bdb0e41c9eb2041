// SPDX-License-Identifier: GPL-3.0-or-later
// The modern faces' words for the engine's errors: one line, plain words, the reason
// ("the new logo needs 96,512 bytes; the largest logo this image takes is 84,735 bytes").
// "Free space" is the 0xFF bytes behind the chain; the largest logo member is shorter than
// both the free space and the size limit of the image. biostool writes them
// behind the file's name; the browser page shows them as they are.
//
// The room has one measure wherever it is told: a logo member's whole length (its header,
// its packed data and its trailer) against the largest logo member the image takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "engine/engine.h"

namespace bioslogo::engine {

// 96512 -> "96,512".
std::string GroupedNumber(uint64_t n);

// "the largest logo this image takes is N bytes", for a member that must be shorter than
// `shorter_than` bytes.
std::string LargestLogoWords(uint64_t shorter_than);

// "the logo takes 3,704 of 84,735 bytes": a logo member of `member_length` bytes, the whole
// member, against the largest logo member the image takes.
std::string LogoTakesWords(uint64_t member_length, uint64_t largest_member);

// The room of the image in those words: LogoTakesWords for the logo it has, or
// LargestLogoWords when it has none. biostool's insert and info lines, the JSON's
// "room_message" and the browser page say the room this way.
std::string RoomWords(const ImageFacts& facts);

// The reason in words, with the numbers that the error carries.
std::string PlainReason(const core::Error& error);

// What the board will show, as `info` and the page say it: "this BIOS shows bitmap logos" ...
std::string BoardWords(BitmapLogoSupport support);
// The warning of a logo put into an image whose BIOS is not known to show one.
std::string NotKnownWarning();
// The decoded length of the old logo when it is one that cannot be saved as a picture (data
// in another format, or a bitmap of another depth than 8): an insertion or a clear takes it
// away, and the faces say how to keep it.
std::optional<uint64_t> LogoInAnotherFormat(const ImageFacts& facts);

}  // namespace bioslogo::engine
