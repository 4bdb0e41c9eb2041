// Writing the member file: one LZH member holding the input file ("-lh5-", or "-lh0-" when
// compression does not make it shorter) and the byte 0x00 that ends the archive.
#pragma once

#include <cstdint>
#include <string>

namespace bioslogo {

// Compresses `input_path` into a new temporary member file whose name is returned in
// `member_file`; `member_name` is stored in the header and shown in "Adding %s ". When the
// input cannot be opened, `input_path` is emptied ("Can't open %s\n" on standard error) and
// the member file stays empty. Other failures are fatal stops. A member name longer than the
// header can hold (230 bytes) is cut to its first 230 bytes, and shown so.
void PackMember(std::string& input_path, std::string& member_file, const std::string& member_name);

// The name as the header stores it: at most 230 bytes.
std::string MemberNameForHeader(const std::string& member_name);

// Packed size over uncompressed size in tenths of a percent, rounded half up, in 32-bit
// arithmetic (0 for an empty input).
unsigned PackRatio(uint32_t packed_size, uint32_t original_size);

}  // namespace bioslogo
