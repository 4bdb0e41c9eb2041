// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing and moving the encoder's large work areas 16 bytes per step. The C library
// switches to string instructions for areas of this size, which step once per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bioslogo::lzh {

namespace wide_bytes_detail {
using Block = uint8_t __attribute__((vector_size(16)));

// Hides the block's value from the optimiser, which would otherwise turn the loops back into
// the library calls; costs no instruction.
inline void Opaque(Block& b) {
#if defined(__x86_64__) || defined(__i386__)
  asm("" : "+x"(b));
#else
  asm("" : : "r"(&b) : "memory");
#endif
}
}  // namespace wide_bytes_detail

// Sets `size` bytes at `area` to zero.
inline void ClearBytes(void* area, size_t size) {
  using wide_bytes_detail::Block;
  auto* at = static_cast<uint8_t*>(area);
  Block zero = {};
  wide_bytes_detail::Opaque(zero);
  size_t done = 0;
  for (; done + sizeof zero <= size; done += sizeof zero)
    std::memcpy(at + done, &zero, sizeof zero);
  std::memset(at + done, 0, size - done);
}

// Copies `size` bytes from `from` to the lower address `to`; the areas may overlap.
inline void MoveTextDown(uint8_t* to, const uint8_t* from, size_t size) {
  using wide_bytes_detail::Block;
  size_t done = 0;
  for (; done + sizeof(Block) <= size; done += sizeof(Block)) {
    Block b;
    std::memcpy(&b, from + done, sizeof b);
    wide_bytes_detail::Opaque(b);
    std::memcpy(to + done, &b, sizeof b);
  }
  std::memmove(to + done, from + done, size - done);
}

}  // namespace bioslogo::lzh
