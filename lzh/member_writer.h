// Writing the member file: one LZH member holding the input file ("-lh5-", or "-lh0-" when
// compression does not make it shorter) and the byte 0x00 that ends the archive.
#pragma once

#include <string>

namespace bioslogo {

// Compresses `input_path` into a new temporary member file whose name is returned in
// `member_file`; `member_name` is stored in the header and shown in "Adding %s ". When the
// input cannot be opened, `input_path` is emptied ("Can't open %s\n" on standard error) and
// the member file stays empty. Other failures are fatal stops.
void PackMember(std::string& input_path, std::string& member_file, const std::string& member_name);

}  // namespace bioslogo
