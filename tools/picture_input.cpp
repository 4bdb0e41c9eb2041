/*
 * Recognises an 8-bit bitmap from its header fields alone, and derives a picture's .bmp name from
 * its text.
 */
#include "tools/picture_input.h"

#include "core/byte_order.h"
#include "core/format.h"

namespace bioslogo::tools {

bool IsEightBitBitmap(const app::Bytes& file) {
  // The size test comes first: a shorter file could end before the 16-bit reads at 0 and 28.
  return file.size() >= core::kBitmapHeadersBytes && core::ReadLe16(file.data()) == core::kBitmapSignature &&
         core::ReadLe16(file.data() + 28) == 8;
}

core::Result<app::Bytes> ConvertToFit(const app::Bytes& picture, const app::Bytes& image,
                                      const app::InsertOptions& options, bool quiet) {
  (void)picture;
  (void)image;
  (void)options;
  (void)quiet;
  return core::MakeError(core::ErrorCode::kPictureUnreadable);
}

std::string BitmapNameFor(const std::string& picture_name) {
  size_t dot = picture_name.rfind('.');
  // Only the last ending goes: "a.b.png" gives "a.b.bmp", "logo" gives "logo.bmp".
  return (dot == std::string::npos ? picture_name : picture_name.substr(0, dot)) + ".bmp";
}

}  // namespace bioslogo::tools
