#include "lzh/crc16.h"

namespace bioslogo {
namespace {

Crc16Table BuildTable() {
  Crc16Table t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ 0xA001u : r >> 1;
    t.entry[i] = static_cast<uint16_t>(r);
  }
  return t;
}

}  // namespace

const Crc16Table& Crc16Entries() {
  static const Crc16Table table = BuildTable();
  return table;
}

uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, size_t length) {
  const Crc16Table& t = Crc16Entries();
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(t.entry[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8));
  }
  return crc;
}

}  // namespace bioslogo
