#include "app/member_files.h"

#include <cstdio>
#include <memory>
#include <span>

#include "app/console.h"
#include "app/file_util.h"
#include "app/messages.h"
#include "app/run_end.h"
#include "lzh/member_reader.h"

namespace bioslogo::app {
namespace {

// A stop of the member reader: the screen back in text mode first.
[[noreturn]] void StopReading(const char* text) {
  RestoreTextMode();
  Print("%s\n", text);
  EndRun(1);
}

// The bytes of an image file from an offset to its end.
struct ImageBytes {
  std::unique_ptr<uint8_t[]> bytes;  // not cleared before the file's bytes go in
  size_t size = 0;
  std::span<const uint8_t> view() const { return {bytes.get(), size}; }
};

// The image from `offset` to its end. Bytes that cannot be read count as lying past the end.
ImageBytes LoadImageFrom(const std::string& image_path, uint32_t offset) {
  FilePtr image = OpenExisting(image_path, "rb");
  if (!image) StopReading(kCantReadText);
  const int64_t length = FileLength(image.get());
  if (length < 0 || offset >= static_cast<uint64_t>(length) ||
      std::fseek(image.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    StopReading(kCantReadText);
  }
  ImageBytes loaded;
  const auto wanted = static_cast<size_t>(static_cast<uint64_t>(length) - offset);
  loaded.bytes.reset(new uint8_t[wanted]);
  loaded.size = std::fread(loaded.bytes.get(), 1, wanted, image.get());
  return loaded;
}

}  // namespace

void UnpackMemberToFile(const std::string& image_path, uint32_t offset,
                        const std::string& output_path) {
  const ImageBytes image = LoadImageFrom(image_path, offset);
  // The one reader of the run; its state is fixed in size.
  static lzh::MemberReader reader;
  const core::Result<lzh::MemberStart> start = reader.Start(image.view(), 0);
  if (!start) StopReading(CodecMessage(start.error().code));

  FilePtr output(std::fopen(output_path.c_str(), "wb"));
  if (!output) StopReading(kUnableToWriteText);
  if (start->unknown_method) {
    PrintErr("Unknown method: %u\n", static_cast<unsigned>(start->method_byte));
  }
  for (;;) {
    const core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
    if (!piece) StopReading(CodecMessage(piece.error().code));
    if (piece->empty()) break;
    if (std::fwrite(piece->data(), 1, piece->size(), output.get()) < piece->size()) {
      StopReading(kUnableToWriteText);
    }
  }
  if (std::fclose(output.release()) != 0) StopReading(kUnableToWriteText);
}

}  // namespace bioslogo::app
