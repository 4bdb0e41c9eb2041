// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the input is an image with a member at offset 0, unpacked as the get and
// display runs unpack the logo member. Nothing may crash or reach outside its buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_unpack_member.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzUnpackMember(data, size);
  return 0;
}
