#include "lzh/member_writer.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "app/console.h"
#include "app/file_util.h"
#include "app/temp_files.h"
#include "lzh/crc16.h"
#include "lzh/fatal.h"
#include "lzh/header.h"
#include "lzh/lh5_encoder.h"

namespace bioslogo {

using core::kLogoLoadAddress;
using core::kLzhHeaderFixedBytes;
using core::kLzhMaxNameLength;
using lzh::BuildLzhHeader;
using lzh::Crc16Update;
using lzh::LoadAddress;
using lzh::LzhHeader;
using lzh::LzhHeaderTotal;
using lzh::ParseLoadAddress;

namespace {

constexpr size_t kStoreChunk = 8192;

void WriteHeaderOrStop(LzhHeader& header, uint16_t crc, FILE* out) {
  (void)crc;  // already placed by BuildLzhHeader
  if (std::fwrite(header.bytes, 1, LzhHeaderTotal(header), out) != LzhHeaderTotal(header)) {
    EncoderFatal("Unable to write");
  }
}

// Copies the input into the member file from its data position, counting size and CRC anew.
void StoreInput(FILE* in, FILE* out, long data_pos, PackCounters& counters) {
  if (std::fseek(in, 0, SEEK_SET) != 0 || std::fseek(out, data_pos, SEEK_SET) != 0) {
    EncoderFatal("Can't write");
  }
  counters.original_size = 0;
  counters.crc = 0;
  uint8_t chunk[kStoreChunk];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    counters.original_size += static_cast<uint32_t>(n);
    counters.crc = Crc16Update(counters.crc, chunk, n);
    if (std::fwrite(chunk, 1, n, out) != n) EncoderFatal("Unable to write");
  }
  counters.packed_size = counters.original_size;
}

// Writes header, data and ratio line; false when the input cannot be opened.
bool WriteMember(const std::string& input_path, const std::string& member_name, FILE* out,
                 PackCounters& result) {
  FilePtr in = OpenExisting(input_path, "rb");
  if (!in) {
    PrintErr("Can't open %s\n", input_path.c_str());
    return false;
  }
  Print("Adding %s ", member_name.c_str());
  std::fflush(OutStream());  // the line stands before the dots come

  const LoadAddress address = ParseLoadAddress(kLogoLoadAddress);
  char method[5] = {'-', 'l', 'h', '5', '-'};
  LzhHeader header;
  const long header_pos = std::ftell(out);
  BuildLzhHeader(header, method, 0, 0, address, member_name, 0);
  WriteHeaderOrStop(header, 0, out);
  const long data_pos = std::ftell(out);

  std::unique_ptr<Lh5Encoder> encoder(new (std::nothrow) Lh5Encoder);
  if (!encoder) EncoderFatal("Out of memory.");
  encoder->counters = PackCounters{};
  Lh5Encode(*encoder, in.get(), out);
  ReleaseBlockWriter(encoder->blocks);
  result = encoder->counters;
  encoder.reset();

  if (result.unpackable) {
    method[3] = '0';
    StoreInput(in.get(), out, data_pos, result);
  }
  in.reset();

  BuildLzhHeader(header, method, result.packed_size, result.original_size, address, member_name,
                 result.crc);
  if (std::fseek(out, header_pos, SEEK_SET) != 0) EncoderFatal("Can't write");
  WriteHeaderOrStop(header, result.crc, out);
  if (std::fseek(out, data_pos + static_cast<long>(result.packed_size), SEEK_SET) != 0) {
    EncoderFatal("Can't write");
  }

  const unsigned r = PackRatio(result.packed_size, result.original_size);
  Print(" %u.%u%%\n", r / 10, r % 10);
  return true;
}

}  // namespace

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
  if (a + b / 2 < a) {
    a >>= 1;
    b >>= 1;
  }
  if (b == 0) return 0;
  return static_cast<uint16_t>((a + b / 2) / b);
}

std::string MemberNameForHeader(const std::string& member_name) {
  return member_name.size() > kLzhMaxNameLength ? member_name.substr(0, kLzhMaxNameLength)
                                                : member_name;
}

void PackMember(std::string& input_path, std::string& member_file, const std::string& member_name) {
  const std::string name = MakeTempName();
  FilePtr out(std::fopen(name.c_str(), "w+b"));
  if (!out) {
    RemoveTempFile(name);
    EncoderFatal("Can't open temporary file");
  }
  const std::string stored_name = MemberNameForHeader(member_name);
  PackCounters result;
  if (WriteMember(input_path, stored_name, out.get(), result)) {
    const long end = static_cast<long>(kLzhHeaderFixedBytes + stored_name.size()) +
                     static_cast<long>(result.packed_size);
    std::fputc(0, out.get());
    // Nothing of the compressed attempt may stand behind the end byte.
    if (std::fflush(out.get()) != 0 || ftruncate(fileno(out.get()), end + 1) != 0 ||
        std::ferror(out.get()) != 0) {
      EncoderFatal("Can't write");
    }
  } else {
    input_path.clear();
  }
  if (std::fclose(out.release()) != 0) EncoderFatal("Can't write");
  member_file = name;
}

}  // namespace bioslogo
