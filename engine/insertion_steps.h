// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of an insertion and of a clear over memory, in their order. InsertLogo and
// ClearLogo (engine.h) run them one after the other; bioslogo's runs call the same steps and
// keep their temporary files and messages around them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bios/logo_insertion.h"
#include "core/result.h"

namespace bioslogo::engine {

struct InsertOptions;

// What a face does between the steps of MakeLogoData (bioslogo keeps the expanded copy of an
// RLE8 bitmap and the logo data in files of their own). A step that returns false stops the
// making: MakeLogoData then gives kCannotWrite, and the face knows why.
class LogoDataSteps {
 public:
  virtual ~LogoDataSteps() = default;
  // Before an RLE8 bitmap is expanded, and with its expanded copy.
  virtual bool BeforeExpansion() { return true; }
  virtual bool Expanded(const std::vector<uint8_t>& copy) {
    (void)copy;
    return true;
  }
  // Before the checked bitmap is converted into logo data.
  virtual bool BeforeConversion() { return true; }
};

// The logo data that the insertion makes of a bitmap file: the headers checked, an RLE8
// bitmap expanded, the size checked and the picture converted (with the message colours
// that the placement needs, and gray with `gray`). The placement word is not stamped yet.
core::Result<std::vector<uint8_t>> MakeLogoData(std::span<const uint8_t> bitmap,
                                                const InsertOptions& options,
                                                LogoDataSteps* steps = nullptr);

// Puts the member file (one member and its 0x00 end) into the working copy at logo_pos,
// after the tests of bios::CheckMemberFits, and sets the member's trailer so that the new
// image keeps the old one's 8-bit sum.
core::Status PlaceMember(bios::WorkingCopy& copy, std::span<const uint8_t> member);

// For the tests of CheckNewImage: may change the decoded logo data before it is compared.
using DecodedLogoHook = void (*)(std::vector<uint8_t>& decoded);

// Whether a new image is sound before it takes the old one's place: it walks as /g walks an
// image without a finding, its logo member decodes to exactly `logo_data`, and its 8-bit sum
// is `image_sum`, the old image's. kVerifyFailed otherwise.
core::Status CheckNewImage(std::span<const uint8_t> image, std::span<const uint8_t> logo_data,
                           uint8_t image_sum, DecodedLogoHook inspect = nullptr);

// Whether a cleared image keeps the 8-bit sum `image_sum` of the old one; kVerifyFailed
// otherwise.
core::Status CheckClearedImage(std::span<const uint8_t> image, uint8_t image_sum);

}  // namespace bioslogo::engine
