#include "lzh/bit_reader.h"

#include <cstring>

namespace bioslogo {

uint8_t TakeNextPiece(BitReader& reader) {
  if (reader.packed_left == 0 || reader.in == nullptr) {
    reader.next = 0;
    reader.end = 0;
    return 0;
  }
  size_t want =
      reader.packed_left < kBitReaderPieceBytes ? reader.packed_left : kBitReaderPieceBytes;
  size_t got = std::fread(reader.piece, 1, want, reader.in);
  // A file that ends inside the member: the missing bytes read as zeros.
  if (got < want) std::memset(reader.piece + got, 0, want - got);
  reader.packed_left -= static_cast<uint32_t>(want);
  reader.next = 1;
  reader.end = want;
  return reader.piece[0];
}

void StartBitReader(BitReader& reader, FILE* in, uint32_t packed_size) {
  reader.in = in;
  reader.packed_left = packed_size;
  reader.bits = 0;
  reader.count = 0;
  reader.next = 0;
  reader.end = 0;
  FillBits(reader);
}

}  // namespace bioslogo
