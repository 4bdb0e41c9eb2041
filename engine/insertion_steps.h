// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of an insertion and of a clear over memory, in their order, and what a face hears
// of them while they run. InsertLogo and ClearLogo (engine.h) are these steps; a face that
// reads the image only once the bitmap has become logo data (bioslogo opens the BIOS file
// after the bitmap check) calls the insertion's two halves itself.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "core/progress.h"
#include "core/result.h"
#include "lzh/member_writer.h"

namespace bioslogo::engine {

struct InsertOptions;

// What an insertion or a clear tells as it goes, step by step in their order, so that a face
// can say what happens (or keep a file of each step's result); the encoder's window steps and
// shortened codes come through PackObserver. A call that returns false stops the work there:
// the operation then gives kCannotWrite, and the face, which stopped it, knows why.
class ChangeObserver : public core::PackObserver {
 public:
  // An RLE8 bitmap passed the header tests and is expanded next; then its expanded copy,
  // which the size tests and the conversion take.
  virtual bool Expanding() { return true; }
  virtual bool Expanded(std::span<const uint8_t> copy) {
    (void)copy;
    return true;
  }
  // The checked bitmap is converted into logo data next.
  virtual bool Converting() { return true; }
  // The image walked for the change, with its findings in their order, and the working copy
  // (the image with any old logo member wiped) when nothing stands in the way, else nullptr.
  virtual bool Walked(const bios::WalkResult& walk, const bios::WorkingCopy* copy) {
    (void)walk;
    (void)copy;
    return true;
  }
  // The logo data with its placement word, which is packed next.
  virtual bool Packing(std::span<const uint8_t> logo_data) {
    (void)logo_data;
    return true;
  }
  // The member packed from it (header, data and the 0x00 end); it is measured against the
  // room next.
  virtual bool Packed(const lzh::PackedMember& member) {
    (void)member;
    return true;
  }
};

// The logo data that the insertion makes of a bitmap file: the headers checked, an RLE8
// bitmap expanded, the size checked and the picture converted (with the message colours
// that the placement needs, and gray with `gray`). The placement word is not stamped yet.
core::Result<std::vector<uint8_t>> MakeLogoData(std::span<const uint8_t> bitmap,
                                                const InsertOptions& options,
                                                ChangeObserver* observer = nullptr);

// The second half of InsertLogo: the image with `logo_data` (from MakeLogoData) as its logo
// member. The image is walked and any old logo wiped, the placement word stamped, the data
// packed, the member measured (the room first: kNoRoom, then the size limit of an image
// without resynchronisation: kOverSizeLimit; size: the member file's length), placed with
// its trailer keeping the image's 8-bit sum, and the new image checked (CheckNewImage).
// `member_length`, when given, receives the member file's length once it is packed.
core::Result<std::vector<uint8_t>> InsertLogoData(std::span<const uint8_t> image,
                                                  std::span<const uint8_t> logo_data,
                                                  const InsertOptions& options,
                                                  uint64_t* member_length = nullptr,
                                                  ChangeObserver* observer = nullptr);

// Whether a new image is sound before it takes the old one's place: it walks as /g walks an
// image without a finding, its logo member decodes to exactly `logo_data`, and its 8-bit sum
// is `image_sum`, the old image's. kVerifyFailed otherwise.
core::Status CheckNewImage(std::span<const uint8_t> image, std::span<const uint8_t> logo_data,
                           uint8_t image_sum);

// Whether a cleared image keeps the 8-bit sum `image_sum` of the old one; kVerifyFailed
// otherwise.
core::Status CheckClearedImage(std::span<const uint8_t> image, uint8_t image_sum);

}  // namespace bioslogo::engine
