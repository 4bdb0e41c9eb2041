// SPDX-License-Identifier: GPL-3.0-or-later
#include "biostool/pictures/picture_input.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "biostool/modern.h"
#include "convert/decode.h"
#include "convert/quantise.h"
#include "core/bitmap_header.h"
#include "core/format.h"
#include "core/placement.h"
#include "engine/plain_words.h"
#include "picture/logo_data.h"
#include "png/png_writer.h"

namespace bioslogo::biostool {

// Turns a picture into an 8-bit bitmap that fits the logo room of an image, and draws the screen
// such a bitmap gives. Both fitting functions hand the engine a callback: the engine picks the
// next candidate and the decoder process makes it, so the decoder has to stay open for the whole
// search. FitPicture borrows a decoder from its caller, while FitPictureInto opens one of its own.
// A decoding error is marked as being about the picture before it goes back through the engine.
bool IsEightBitBitmap(const engine::Bytes& file) {
  const core::Result<core::BitmapHeader> header = core::ParseBitmapHeader(file);
  return header && header->type == core::kBitmapSignature && header->bit_count == 8;
}

// Nothing here opens the picture, so the caller must already have done that on `decoder`. Errors
// of the search itself are returned as they come.
core::Result<engine::FitResult> FitPicture(decoder::DecoderProcess& decoder, convert::Size size,
                                           const engine::FitTarget& target,
                                           const convert::QuantiseOptions& quantise,
                                           const engine::FitProgress& progress) {
  engine::FitRequest request;
  request.width = size.width;
  request.height = size.height;
  request.room = target.room;
  auto make_bitmap = [&](uint32_t w, uint32_t h) -> core::Result<engine::Bytes> {
    // Every candidate gets the same `quantise`, so this search varies the width and height and
    // leaves the colours alone.
    core::Result<engine::Bytes> made = decoder.Bitmap({{w, h}, quantise});
    if (!made) return core::About(core::Subject::kPicture, made.error());
    return made;
  };
  return engine::FindLargestFit(request, make_bitmap, target.member_length, progress);
}

core::Result<engine::FittedLogo> FitPictureInto(const engine::Bytes& picture,
                                                const engine::Bytes& image,
                                                const engine::ImageFacts& facts,
                                                const engine::InsertOptions& options, int colours,
                                                const engine::FitProgress& progress,
                                                convert::Size* source) {
  // An image that takes no converted picture says so before the picture is decoded.
  if (core::Status takes = engine::CheckConvertible(facts, options); !takes) {
    return core::About(core::Subject::kImage, takes.error());
  }
  // Only the box of the plan is used here: it goes to the decoder as the bound for the decoded
  // size, beside the separate limit on source pixels.
  const engine::InsertPlan plan = engine::PlanInsert(picture, true);
  decoder::DecoderProcess decoder;
  core::Result<decoder::PictureFacts> opened = decoder.Open(
      picture, {convert::Box{plan.box_width, plan.box_height}, convert::kMaxSourcePixels});
  if (!opened) return core::About(core::Subject::kPicture, opened.error());
  // Written before the fitting starts, so the caller has the picture's own size even when no
  // candidate fits. The search below uses `opened->size`, the decoded size, instead.
  if (source != nullptr) *source = opened->source;
  convert::QuantiseOptions quantise;
  quantise.message_colours = core::IsWithBootMessages(options.placement);
  auto make_bitmap = [&](uint32_t w, uint32_t h, int in_colours) -> core::Result<engine::Bytes> {
    // A fresh copy for each candidate: its colour count changes from call to call, while
    // `message_colours` stays as set above.
    convert::QuantiseOptions each = quantise;
    each.colours = in_colours;
    core::Result<engine::Bytes> bitmap = decoder.Bitmap({{w, h}, each});
    if (!bitmap) return core::About(core::Subject::kPicture, bitmap.error());
    return bitmap;
  };
  engine::FitAndInsertRequest request;
  request.width = opened->size.width;
  request.height = opened->size.height;
  request.colours = colours;
  core::Result<engine::FittedLogo> fitted =
      engine::FitAndInsert(image, facts, request, options, make_bitmap, progress);
  if (!fitted) return core::About(core::Subject::kImage, fitted.error());
  return fitted;
}

std::string ColoursCheck(const std::string& text) {
  // The length limit keeps std::stoi within range, as "999" is the largest text it sees. Anything
  // else becomes 0 and fails the range check: "256" passes, "0256" and "-5" do not.
  const bool digits =
      !text.empty() && text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int n = digits ? std::stoi(text) : 0;
  return n >= convert::kMinColours && n <= convert::kMaxColours
             ? std::string()
             : text + " is not a number of colours; the table takes 2 to 256";
}

core::Result<engine::Bytes> PreviewPng(const engine::Bytes& bitmap, uint16_t placement) {
  core::Result<engine::Bytes> logo = picture::BuildLogoData(bitmap, false, placement);
  if (!logo) return logo.error();
  // The placement goes into the logo data before rendering, because the renderer is given nothing
  // but that data.
  picture::StampPlacement(*logo, placement);
  core::Result<engine::Frame> frame = engine::RenderLogoData(*logo);
  if (!frame) return frame.error();
  return png::EncodeRgb(FrameRgb(*frame), static_cast<uint32_t>(engine::Frame::kWidth),
                        static_cast<uint32_t>(engine::Frame::kHeight));
}

std::string BitmapNameFor(const std::string& picture_name) {
  size_t dot = picture_name.rfind('.');
  // Only the last ending is replaced: "logo.old.png" gives "logo.old.bmp", and "logo" gives
  // "logo.bmp".
  return (dot == std::string::npos ? picture_name : picture_name.substr(0, dot)) + ".bmp";
}

// Decided once, so a redirected standard error never receives the control sequences.
FitProgressLine::FitProgressLine(bool shown) : shown_(shown && isatty(STDERR_FILENO) == 1) {}

FitProgressLine::~FitProgressLine() {
  Clear();
}

void FitProgressLine::Show(const engine::FitStep& step) {
  if (!shown_) return;
  // A member fits when it is shorter than step.room: the largest that fits is one byte less.
  const std::string colours =
      step.colours != 0 ? " in " + std::to_string(step.colours) + " colours" : std::string();
  // No newline is written: the next call returns to the line's start and erases it, so a shorter
  // text leaves no tail of a longer one. A room of 0 prints 0 instead of going below it.
  std::fprintf(stderr, "\r\033[Kfitting: try %d, %u x %u%s, logo member %s bytes, largest %s",
               step.pack, step.width, step.height, colours.c_str(),
               engine::GroupedNumber(step.member_length).c_str(),
               engine::GroupedNumber(step.room > 0 ? step.room - 1 : 0).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void FitProgressLine::Clear() {
  // Makes a repeated call harmless: after an explicit Clear, the destructor writes nothing more.
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace bioslogo::biostool
