#include "lzh/member_reader.h"

#include <cstring>

#include "app/console.h"
#include "app/file_util.h"
#include "lzh/fatal.h"
#include "lzh/header.h"
#include "lzh/lh5_decoder.h"

namespace bioslogo {
namespace {

// The one decoder of the run.
Lh5Decoder g_decoder;

bool IsAcceptedMethod(const char method[5]) {
  return std::memcmp(method, "-lh", 3) == 0 && method[4] == '-' &&
         (method[3] == '0' || method[3] == '4' || method[3] == '5');
}

}  // namespace

void UnpackMember(const std::string& image_path, uint32_t offset, const std::string& output_path) {
  FilePtr image = OpenExisting(image_path, "rb");
  if (!image) DecoderFatal("Can't read");
  int64_t length = FileLength(image.get());
  if (length < 0 || offset >= static_cast<uint64_t>(length) ||
      std::fseek(image.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    DecoderFatal("Can't read");
  }

  LzhHeader header;
  LzhHeaderFields fields = ReadLzhHeader(image.get(), header);
  if (!fields.complete) DecoderFatal("Can't read");
  if (!fields.checksum_ok) DecoderFatal("Header sum error");

  FilePtr output(std::fopen(output_path.c_str(), "wb"));
  if (!output) DecoderFatal("Unable to write");

  // An archive end holds no member: the output stays empty.
  if (!fields.end_of_archive) {
    if (!IsAcceptedMethod(fields.method)) {
      PrintErr("Unknown method: %u\n",
               static_cast<unsigned>(static_cast<uint8_t>(fields.method[3])));
    } else {
      const bool stored = fields.method[3] == '0';
      if (!stored) StartLh5Decoder(g_decoder, image.get(), fields.packed_size);
      uint32_t remaining = fields.original_size;
      // A stored member's data ends with its packed size: what follows is the next module.
      uint32_t stored_left = fields.packed_size;
      while (remaining > 0) {
        unsigned n = remaining < kLh5WindowSize ? remaining : kLh5WindowSize;
        if (stored) {
          size_t want = n < stored_left ? n : stored_left;
          if (std::fread(g_decoder.window, 1, want, image.get()) < n) DecoderFatal("Can't read");
          stored_left -= n;
        } else {
          DecodeLh5(g_decoder, n);
        }
        if (std::fwrite(g_decoder.window, 1, n, output.get()) < n) DecoderFatal("Unable to write");
        remaining -= n;
      }
    }
  }
  if (std::fclose(output.release()) != 0) DecoderFatal("Unable to write");
}

}  // namespace bioslogo
