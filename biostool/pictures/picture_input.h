// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures that biostool takes: an 8-bit Windows bitmap goes into an image as it is; any
// other picture is converted first, fitted to the room of the image with the search of
// engine/fit_search, each candidate measured by the engine's own insertion. The conversion
// (convert/) runs in the picture decoder program, in a box of its own (decoder/): biostool
// hands it the picture and asks it for bitmaps. The screen that a bitmap will give is drawn
// by the engine's preview.
#pragma once

#include <string>

#include "convert/picture.h"
#include "convert/quantise.h"
#include "decoder/client.h"
#include "engine/engine.h"
#include "engine/fit_search.h"
#include "engine/fit_target.h"
#include "engine/insert_plan.h"

namespace bioslogo::biostool {

// "BM", an info header and 8 bits per pixel (uncompressed or RLE8).
bool IsEightBitBitmap(const engine::Bytes& file);

// The largest bitmap of the picture that `decoder` holds, decoded at `size` (made with
// `quantise`), whose logo member fits `target`.
core::Result<engine::FitResult> FitPicture(decoder::DecoderProcess& decoder, convert::Size size,
                                           const engine::FitTarget& target,
                                           const convert::QuantiseOptions& quantise,
                                           const engine::FitProgress& progress = {});

// The picture fitted into the inspected image and put in, as `biostool insert` does it: the
// picture decoded into the screen's box by the picture decoder, then engine::FitAndInsert
// with the decoder making each candidate (the message colours kept for the codes that show
// the boot messages); `colours` 0 searches the colours too. `progress` shows each
// candidate. When the decoder stops, the error is kDecoderStopped, about the picture, with
// why as its detail. `source`, when given, receives the picture's own size.
core::Result<engine::FittedLogo> FitPictureInto(const engine::Bytes& picture,
                                                const engine::Bytes& image,
                                                const engine::ImageFacts& facts,
                                                const engine::InsertOptions& options, int colours,
                                                const engine::FitProgress& progress,
                                                convert::Size* source = nullptr);

// Why a number of colours is not one ("" for 2 to 256), for convert's and insert's
// --colours.
std::string ColoursCheck(const std::string& text);

// The screen as the preview draws the logo data that the insertion makes of `bitmap` with
// `placement`, as a 640 x 480 PNG file.
core::Result<engine::Bytes> PreviewPng(const engine::Bytes& bitmap, uint16_t placement);

// The member name of a converted picture: its name with the ending ".bmp".
std::string BitmapNameFor(const std::string& picture_name);

// The fit search's candidates, one at a time on a line of standard error when that is a
// terminal; the line is taken away again by Clear and at the end of the object's life.
class FitProgressLine {
 public:
  explicit FitProgressLine(bool shown);
  ~FitProgressLine();
  FitProgressLine(const FitProgressLine&) = delete;
  FitProgressLine& operator=(const FitProgressLine&) = delete;

  void Show(const engine::FitStep& step);
  void Clear();

 private:
  bool shown_;
  bool drawn_ = false;
};

}  // namespace bioslogo::biostool
