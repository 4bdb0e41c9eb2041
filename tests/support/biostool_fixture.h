// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures of the end-to-end tests of biostool's modern commands: running biostool, the
// sample BIOS image and bitmap that `biostool sample` makes, the sample with less room, and
// pictures that the insertion treats in different ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"

namespace bioslogo::testing {

using Bytes = std::vector<uint8_t>;

// biostool with `args` in `cwd`.
ProcessResult RunBiostool(const std::vector<std::string>& args, const fs::path& cwd);

// The files of `biostool sample`, made once per test program.
const Bytes& SampleImage();
const Bytes& SampleBitmap();

// Where the module chain of an image of stored or packed members ends (the first 0xFF that
// stands where a header would).
uint32_t ChainEnd(const Bytes& image);
// The image with one 0x00 byte `room` bytes behind the chain's end: the free room of a new
// logo there is `room` bytes.
Bytes WithRoom(Bytes image, uint32_t room);

// A chain whose logo member is followed by another member.
Bytes LogoNotLastImage();

// An 8-bit w x h bitmap whose pixels change slowly: it packs well.
TestBitmap SmoothBitmap(uint32_t w, uint32_t h);
// An 8-bit w x h bitmap of noise, colour table included: its member is stored, not packed.
TestBitmap NoiseBitmap(uint32_t w, uint32_t h);
// An RLE8 bitmap of w x h (w at most 255): every line one run of a value of its own.
TestBitmap Rle8Bitmap(uint32_t w, uint32_t h);
// A 4 x 2 bitmap of four colours, as the conversion writes it: a picture the decoder takes.
Bytes SmallPicture();

// The lines of `text`; the last one needs no line end.
std::vector<std::string> LinesOf(const std::string& text);

// Why the picture decoder stopped, as the error of a request to it carries it (the detail of
// kDecoderStopped); "" for a request that was answered or an error that is no stop.
template <class T>
std::string StopOf(const core::Result<T>& result) {
  if (result || result.error().code != core::ErrorCode::kDecoderStopped) return std::string();
  return result.error().detail;
}

}  // namespace bioslogo::testing
