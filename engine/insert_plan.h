// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of an insertion, decided here for every face: whether a picture goes in as it is
// or is converted (PlanInsert), and, for a converted one, the fit by size and colours and the
// one insertion of its result (FitAndInsert). Both take the image inspected once
// (InspectImage): the board's answer and the room come from its facts, so the system module
// is decoded once a run. The picture's pixels are the face's: FitAndInsert asks the caller
// for the bitmap of each candidate (biostool's picture decoder, the page's quantiser), so the
// engine itself knows no picture format.
#pragma once

#include <cstdint>

#include "core/format.h"
#include "core/result.h"
#include "engine/engine.h"
#include "engine/fit_search.h"

namespace bioslogo::engine {

struct InsertPlan {
  // An 8-bit bitmap ("BM", 8 bits per pixel, uncompressed or RLE8) of at most 640 x 480 goes
  // in byte for byte, as bioslogo puts it in.
  bool as_it_is = false;
  // Any other picture is converted: shrunk into this box (aspect kept, never enlarged), then
  // fitted to the room by FitAndInsert.
  uint32_t box_width = core::kMaxBitmapWidth;
  uint32_t box_height = core::kMaxBitmapHeight;
};
// `picture` is the file or its first bytes (the bitmap headers: 54 bytes); with
// `convert_always` (insert --fit) an 8-bit bitmap is converted too.
InsertPlan PlanInsert(ByteView picture, bool convert_always = false);

// What stands in the way of any insertion with `options` into the inspected image, before a
// picture is looked at: the board's refusal (kNoBitmapLogoCode) with the BIOS check. The
// image's other problems are told by the insertion itself, in its order.
core::Status CheckBoard(const ImageFacts& facts, const InsertOptions& options);

// What stands in the way of any converted picture: the board's refusal (CheckBoard), the
// image's problem, and kLogoDoesNotFit (value: the room) for an image without room.
core::Status CheckConvertible(const ImageFacts& facts, const InsertOptions& options);

struct InsertedLogo {
  Bytes image;                 // the image with the logo in, its sum kept
  uint64_t member_length = 0;  // the logo member file's length (header, data, 0x00 end)
};
// An 8-bit bitmap put in as it is: the board's refusal from the facts, then InsertLogo (the
// BIOS's code is not decoded again).
core::Result<InsertedLogo> InsertAsItIs(ByteView image, const ImageFacts& facts, ByteView bitmap,
                                        const InsertOptions& options);

// Why an 8-bit bitmap cannot go in as it is where InspectImage refused the image with
// `refused` (no BIOS image of this kind): the bitmap's own fault, which the insertion finds
// before it looks at the image, or else the image's.
core::Error AsItIsRefused(ByteView image, ByteView bitmap, const InsertOptions& options,
                          core::Error refused);

struct FitAndInsertRequest {
  // The picture's size in the plan's box: the largest size a candidate may take.
  uint32_t width = 0;
  uint32_t height = 0;
  // 2 to 256: only the size is searched, in this many colours; 0: size and colours together.
  int colours = 0;
};
struct FittedLogo {
  Bytes image;    // the image with the logo in, its sum kept
  FitResult fit;  // the bitmap that went in: its size, colours and member length
};
// The largest candidate whose logo member fits (FindLargestFitInColours; each candidate is
// measured by packing it alone), then one insertion of it, with its check. Errors: the
// board's refusal (CheckBoard), the image's problem, those of `make_bitmap` and of the
// insertion, and kLogoDoesNotFit when nothing fits (value: the room; size: what the last try
// needed; offset: its colours).
core::Result<FittedLogo> FitAndInsert(ByteView image, const ImageFacts& facts,
                                      const FitAndInsertRequest& request,
                                      const InsertOptions& options,
                                      const MakeBitmapInColours& make_bitmap,
                                      const FitProgress& progress = {});

}  // namespace bioslogo::engine
