// Taking the logo out of a BIOS image for the get and display runs: the module walk in read
// mode finds the logo member, and the member reader decodes it into a temporary file. The
// image file is only read.
#pragma once

#include <string>

#include "app/file_util.h"
#include "bios/module_chain.h"

namespace bioslogo {

// Walks the open image (names.bios_name; any work_name is ignored) in read mode and closes
// it. When the walk finds a logo member, a temporary name is made (MakeTempName) and the
// member at logo_pos is decoded into it (app::UnpackMemberToFile); the name is returned. Empty when
// the walk reports a header error or no logo: its messages are printed and no file is made. `walk`,
// when given, receives the walk's results.
std::string ExtractLogo(FilePtr image, const WalkNames& names, WalkResult* walk = nullptr);

}  // namespace bioslogo
