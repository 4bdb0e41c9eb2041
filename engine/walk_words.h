// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the walk's findings, as the classic program's walk has always printed them
// around the image's name ("Checksum error,file BIOS.BIN error!\n"). bioslogo prints them,
// and `biostool walk` writes them before its result line, so that the two can be compared.
#pragma once

#include <string>

#include "core/result.h"

namespace bioslogo::engine {

// The text of one finding of bios::Walk about the image `image_name`; empty for a finding
// that has no words. The logo that is not the last member is told without a line end.
std::string WalkFindingText(const core::Error& finding, const std::string& image_name);

}  // namespace bioslogo::engine
