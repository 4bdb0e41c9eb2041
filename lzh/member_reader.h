// Reading one member: the member whose header stands at `offset` of the image file is
// decoded into the output file, which is created or replaced.
#pragma once

#include <cstdint>
#include <string>

namespace bioslogo {

void UnpackMember(const std::string& image_path, uint32_t offset, const std::string& output_path);

}  // namespace bioslogo
