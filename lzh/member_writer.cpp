// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/member_writer.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "core/format.h"
#include "lzh/crc16.h"
#include "lzh/header.h"
#include "lzh/lh5_encoder.h"

namespace bioslogo::lzh {

// Scales the quotient by 1000 in three steps of ten: the packed size is multiplied while it has
// room, otherwise the original size is divided, which drops its last digit. 500 of 1000 gives
// (500000 + 500) / 1000 = 500, that is 50.0%.
unsigned PackRatio(uint32_t packed_size, uint32_t original_size) {
  uint32_t a = packed_size;
  uint32_t b = original_size;
  for (int i = 0; i < 3; ++i) {
    if (a > 0x19999999u) {
      b /= 10;
    } else {
      a *= 10;
    }
  }
  // The rounding sum can wrap past 32 bits; halving both sides keeps the quotient and makes room.
  // With both sizes 4294967295, this leaves 2147483647 and 2147483, giving 1000.
  if (a + b / 2 < a) {
    a >>= 1;
    b >>= 1;
  }
  // Also reached when the divisions above bring a small original size down to 0.
  if (b == 0) return 0;
  return static_cast<uint16_t>((a + b / 2) / b);
}

std::string MemberNameForHeader(std::string_view member_name) {
  return std::string(member_name.substr(0, core::kLzhMaxNameLength));
}

core::Result<PackedMember> PackMember(std::span<const uint8_t> input, std::string_view member_name,
                                      core::PackObserver* observer) {
  // Sizes are 32-bit from here on, so this test must precede the narrowing below.
  if (input.size() > UINT32_MAX) {
    return core::MakeError(core::ErrorCode::kMemberTooLarge, input.size());
  }
  PackedMember m;
  m.stored_name = MemberNameForHeader(member_name);
  m.original_size = static_cast<uint32_t>(input.size());

  // The packed data never grows past the input: a block of the input's size takes it.
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[input.empty() ? 1 : input.size()]);
  // On the heap because the tree's child table alone takes over 4 MiB.
  std::unique_ptr<Lh5Encoder> encoder(new (std::nothrow) Lh5Encoder);
  if (!packed || !encoder) return core::MakeError(core::ErrorCode::kOutOfMemory);
  const bool encoded = Lh5Encode(*encoder, input, {packed.get(), input.size()}, observer);
  // Copied out because the encoder is freed before the counters are used.
  const PackCounters result = encoder->counters;
  // Runs before the result is tested, so the failure path releases the item buffer too.
  ReleaseBlockWriter(encoder->blocks);
  encoder.reset();
  if (!encoded) return core::MakeError(core::ErrorCode::kOutOfMemory);

  char method[5] = {'-', 'l', 'h', '5', '-'};
  const uint8_t* data = packed.get();
  if (result.unpackable) {
    // Stored: the input itself, its size and CRC counted anew (the encoder stopped early).
    method[3] = '0';
    m.stored = true;
    data = input.data();
    m.packed_size = m.original_size;
    m.crc = Crc16Update(0, input.data(), input.size());
  } else {
    m.packed_size = result.packed_size;
    m.crc = result.crc;
  }

  LzhHeader header;
  BuildLzhHeader(header, method, m.packed_size, m.original_size,
                 ParseLoadAddress(core::kLogoLoadAddress), m.stored_name, m.crc);
  const std::span<const uint8_t> header_bytes = LzhHeaderBytes(header);
  try {
    // Room for everything, end byte included, so the appends below never reallocate and cannot
    // throw outside this try.
    m.bytes.reserve(header_bytes.size() + m.packed_size + 1);
  } catch (const std::bad_alloc&) {
    return core::MakeError(core::ErrorCode::kOutOfMemory);
  } catch (const std::length_error&) {
    return core::MakeError(core::ErrorCode::kOutOfMemory);
  }
  m.bytes.insert(m.bytes.end(), header_bytes.begin(), header_bytes.end());
  if (m.packed_size > 0) m.bytes.insert(m.bytes.end(), data, data + m.packed_size);
  m.bytes.push_back(0x00);  // the archive ends
  m.ratio_tenths = PackRatio(m.packed_size, m.original_size);
  return m;
}

}  // namespace bioslogo::lzh
