// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of the formats that every layer meets: the LZH member header, the "-lh5-"
// window, the BIOS image's chain and free space, the logo's place and size limits, the
// bitmap headers and the screen. Each is defined here once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bioslogo::core {

// ---- LZH member header (level 1) ----
// Header size byte + 2 = name length + 27: the fixed bytes of a header around its name.
constexpr size_t kLzhHeaderFixedBytes = 27;
// The size byte, the checksum byte and a body block that covers every header size.
constexpr size_t kLzhHeaderMaxBytes = 2 + 255;
// Field offsets in a header.
constexpr size_t kLzhSizeAt = 0;
constexpr size_t kLzhChecksumAt = 1;
constexpr size_t kLzhMethodAt = 2;
constexpr size_t kLzhPackedSizeAt = 7;
constexpr size_t kLzhOriginalSizeAt = 11;
constexpr size_t kLzhLoadOffsetAt = 15;   // the time word
constexpr size_t kLzhLoadSegmentAt = 17;  // the date word
constexpr size_t kLzhAttributeAt = 19;
constexpr size_t kLzhLevelAt = 20;
constexpr size_t kLzhNameLengthAt = 21;
constexpr size_t kLzhNameAt = 22;
// The longest member name a header holds: 229 keeps the size byte (name length + 25) at
// 0xFE at most, so that a header never starts with the free-space byte 0xFF.
constexpr size_t kLzhMaxNameLength = 229;
constexpr size_t kLzhMethodBytes = 5;
constexpr uint8_t kLzhAttribute = 0x20;
constexpr uint8_t kLzhLevel = 1;
constexpr uint8_t kLzhOsIdentifier = 0x20;

// ---- load addresses ----
constexpr uint16_t kLogoLoadSegment = 0x4000;
constexpr uint16_t kLogoLoadOffset = 0x0000;
constexpr const char* kLogoLoadAddress = "4000:0";
// The member loaded at 5000:0000 is followed by a trailer of two bytes, all others by one.
constexpr uint16_t kTrailer2LoadSegment = 0x5000;

// ---- "-lh5-" ----
constexpr unsigned kLh5WindowSize = 8192;
constexpr unsigned kLh5MaxMatch = 256;
constexpr unsigned kLh5MinMatch = 3;
constexpr unsigned kLh5CharCount = 510;       // 256 literals and match lengths 3 to 256
constexpr unsigned kLh5PositionCount = 14;    // bit counts of distance codes 0 to 8191
constexpr unsigned kLh5LengthCodeCount = 19;  // codes of the character/length lengths
constexpr unsigned kLh5MaxCodeLength = 16;

// ---- BIOS image ----
constexpr uint8_t kFreeByte = 0xFF;
constexpr uint64_t kResyncStep = 0x10000;
// Offsets and sizes are 32-bit; bytes at or beyond 4 GiB count as lying past the end.
constexpr uint64_t kMaxImageLength = 0xFFFFFFFFu;
// Without resynchronisation a logo member file must be shorter than this.
constexpr uint64_t kLogoMemberLimit = 84736;  // 0x14B00
// Added to the excess in the two "not enough space" messages.
constexpr uint64_t kExcessMargin = 60;

// ---- bitmap files and logo data ----
constexpr uint32_t kBitmapFileHeaderBytes = 14;
constexpr uint32_t kBitmapHeadersBytes = 54;  // file and info header; the colour table follows
constexpr uint32_t kBitmapInfoHeaderBytes = 40;
constexpr uint16_t kBitmapSignature = 0x4D42;  // "BM"
constexpr uint32_t kMaxBitmapWidth = 640;
constexpr uint32_t kMaxBitmapHeight = 480;
constexpr uint32_t kMaxPictureBytes = kMaxBitmapWidth * kMaxBitmapHeight;
constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kColourTableAt = kBitmapHeadersBytes;
// Field offsets in a bitmap file; logo data holds the same fields, its first word being the
// LogoPlacement instead of bfType.
constexpr size_t kBfTypeAt = 0;
constexpr size_t kBfSizeAt = 2;
constexpr size_t kBfOffBitsAt = 10;
constexpr size_t kBiSizeAt = 14;
constexpr size_t kBiWidthAt = 18;
constexpr size_t kBiHeightAt = 22;
constexpr size_t kBiPlanesAt = 26;
constexpr size_t kBiBitCountAt = 28;
constexpr size_t kBiCompressionAt = 30;
constexpr size_t kBiSizeImageAt = 34;
constexpr size_t kBiXPelsPerMeterAt = 38;
constexpr size_t kBiYPelsPerMeterAt = 42;
constexpr size_t kBiClrUsedAt = 46;
constexpr size_t kBiClrImportantAt = 50;
// The 12-byte core header that some bitmaps hold instead of the info header: 16-bit sides.
constexpr uint32_t kBitmapCoreHeaderBytes = 12;
constexpr size_t kBcWidthAt = 18;
constexpr size_t kBcHeightAt = 20;
// Bit 8 of a LogoPlacement: the logo shares the screen with the boot messages.
constexpr uint16_t kPlacementWithMessages = 0x0100;
// Logo data declared larger than this is no logo: the largest a 640 x 480 screen can show
// is about 300 KB.
constexpr uint32_t kMaxLogoDataBytes = 4u << 20;

// ---- the screen ----
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

}  // namespace bioslogo::core
