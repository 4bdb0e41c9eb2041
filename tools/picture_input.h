// Pictures that biostool takes: an 8-bit Windows bitmap goes into an image as it is; any
// other picture is converted first, fitted to the room of the image with the search of
// app/fit_search, each candidate measured by the engine's own insertion. The conversion
// (convert/) runs in the picture decoder program, in a box of its own (decoder/): biostool
// hands it the picture and asks it for bitmaps. The screen that a bitmap will give is drawn
// by the engine's preview.
#pragma once

#include <string>

#include "app/engine.h"
#include "app/fit_search.h"
#include "convert/picture.h"
#include "convert/quantise.h"
#include "decoder/client.h"

namespace bioslogo::tools {

// "BM", an info header and 8 bits per pixel (uncompressed or RLE8).
bool IsEightBitBitmap(const app::Bytes& file);

// What the fit search needs of a BIOS image: the room a new logo member must be shorter
// than (the image's room, and the size limit of an image found without resynchronisation),
// and the length of the member that the insertion with `options` makes of a bitmap. An
// image that cannot take a logo gives the reason.
struct FitTarget {
  uint64_t room = 0;
  app::MemberLength member_length;
};
core::Result<FitTarget> FitTargetOf(app::Bytes image, const app::InsertOptions& options);

// The largest bitmap of the picture that `decoder` holds, decoded at `size` (made with
// `quantise`), whose logo member fits `target`.
core::Result<app::FitResult> FitPicture(decoder::DecoderProcess& decoder, convert::Size size,
                                        const FitTarget& target,
                                        const convert::QuantiseOptions& quantise,
                                        const app::FitProgress& progress = {});

// The picture converted into an 8-bit bitmap whose logo member fits `image`, as
// `biostool convert --fit IMAGE --placement CODE` makes it (the message colours kept for
// the codes that show the boot messages). `progress` shows each candidate. When the
// decoder stops, the error is kPictureUnreadable and `stopped` says why. `source`, when
// given, receives the picture's own size.
core::Result<app::Bytes> ConvertToFit(const app::Bytes& picture, const app::Bytes& image,
                                      const app::InsertOptions& options,
                                      const app::FitProgress& progress, std::string& stopped,
                                      convert::Size* source = nullptr);

// The words of a picture whose decoder stopped for `why`: "the picture cannot be read (its
// decoder stopped: WHY)".
std::string DecoderStoppedWords(const std::string& why);

// The screen as the preview draws the logo data that the insertion makes of `bitmap` with
// `placement`, as a 640 x 480 PNG file.
core::Result<app::Bytes> PreviewPng(const app::Bytes& bitmap, uint16_t placement);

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

  void Show(const app::FitStep& step);
  void Clear();

 private:
  bool shown_;
  bool drawn_ = false;
};

}  // namespace bioslogo::tools
