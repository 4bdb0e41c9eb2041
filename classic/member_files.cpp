// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/member_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "classic/messages.h"
#include "classic/run_end.h"
#include "classic/run_files.h"
#include "core/format.h"
#include "core/progress.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "lzh/member_reader.h"
#include "lzh/member_writer.h"
#include "terminal/console.h"

namespace bioslogo::classic {
namespace {

// Bytes read from a file, in a block that is not cleared before they go in.
struct FileBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  std::span<const uint8_t> view() const { return {bytes.get(), size}; }
};

// The rest of an open file from its position; `expected` is the number of bytes it should
// hold (the file may have grown since). A read that fails counts as the file's end. False
// when the bytes do not fit in memory.
bool ReadRest(FILE* in, size_t expected, FileBytes& read) {
  size_t capacity = expected + 1;  // one more: the end shows as a short read
  read.bytes.reset(new (std::nothrow) uint8_t[capacity]);
  read.size = 0;
  if (!read.bytes) return false;
  for (;;) {
    read.size += std::fread(read.bytes.get() + read.size, 1, capacity - read.size, in);
    if (read.size < capacity) return true;
    const size_t larger = capacity * 2;
    std::unique_ptr<uint8_t[]> more(new (std::nothrow) uint8_t[larger]);
    if (!more) return false;
    std::memcpy(more.get(), read.bytes.get(), read.size);
    read.bytes = std::move(more);
    capacity = larger;
  }
}

// The image from `offset` to its end. Bytes that cannot be read count as lying past the end.
RunStep<FileBytes> LoadImageFrom(const std::string& image_path, uint32_t offset) {
  files::FilePtr image = files::OpenExisting(image_path, "rb");
  if (!image) return StopReading(kCantReadText);
  const int64_t length = files::FileLength(image.get());
  if (length < 0 || offset >= static_cast<uint64_t>(length) ||
      std::fseek(image.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    return StopReading(kCantReadText);
  }
  FileBytes loaded;
  if (!ReadRest(image.get(), static_cast<size_t>(static_cast<uint64_t>(length) - offset), loaded)) {
    throw std::bad_alloc();  // as anywhere else memory runs out
  }
  return loaded;
}

// The member writer has always written the compressed data as it came, in pieces of this
// size, and stored data in pieces of the other.
constexpr size_t kPackedPiece = 4096;
constexpr size_t kStoredPiece = 8192;

// Writes the member file up to its end byte, with the writes, seeks and checks the member
// file has always had, in their order and pieces: a header, the data, the header again, and
// the position behind the data. A file system that fills up, or a file size limit, then gives
// the same message at the same point.
RunStatus WriteMemberPieces(FILE* out, const lzh::PackedMember& m) {
  const size_t header_size = core::kLzhHeaderFixedBytes + m.stored_name.size();
  const uint8_t* header = m.bytes.data();
  const uint8_t* data = header + header_size;
  if (std::fwrite(header, 1, header_size, out) != header_size) {
    return StopPacking(kUnableToWriteText);
  }
  if (m.stored) {
    for (size_t done = 0; done < m.packed_size; done += kStoredPiece) {
      const size_t n = m.packed_size - done < kStoredPiece ? m.packed_size - done : kStoredPiece;
      if (std::fwrite(data + done, 1, n, out) != n) return StopPacking(kUnableToWriteText);
    }
  } else {
    // Short writes of the compressed data show in the stream's error state, tested at the end.
    for (size_t done = 0; done < m.packed_size; done += kPackedPiece) {
      const size_t n = m.packed_size - done < kPackedPiece ? m.packed_size - done : kPackedPiece;
      std::fwrite(data + done, 1, n, out);
    }
  }
  if (std::fseek(out, 0, SEEK_SET) != 0) return StopPacking(kCantWriteText);
  if (std::fwrite(header, 1, header_size, out) != header_size) {
    return StopPacking(kUnableToWriteText);
  }
  if (std::fseek(out, static_cast<long>(header_size + m.packed_size), SEEK_SET) != 0) {
    return StopPacking(kCantWriteText);
  }
  return {};
}

// Packs and writes the member of an open input; the member file stands at its start.
RunStatus WriteMember(FILE* in, const std::string& stored_name, FILE* out) {
  PrintAdding(stored_name);
  FileBytes input;
  const int64_t length = files::FileLength(in);
  if (!ReadRest(in, length > 0 ? static_cast<size_t>(length) : 0, input)) {
    return StopPacking(kOutOfMemoryText);
  }
  ConsoleProgress progress;
  const core::Result<lzh::PackedMember> packed =
      lzh::PackMember(input.view(), stored_name, &progress);
  if (!packed) return StopPacking(CodecMessage(packed.error().code));
  return WritePackedMember(out, *packed);
}

}  // namespace

RunStop StopPacking(const char* text) {
  terminal::Print("%s\n", text);
  return RunStop{1};
}

void ConsoleProgress::OnWindowStep() {
  terminal::PrintErr(".");
}

void ConsoleProgress::OnLengthLimited() {
  terminal::PrintErr("17");
}

void PrintAdding(const std::string& stored_name) {
  terminal::Print("Adding %s ", stored_name.c_str());
  std::fflush(terminal::OutStream());  // the line stands before the dots come
}

RunStatus WritePackedMember(FILE* out, const lzh::PackedMember& packed) {
  RunStatus written = WriteMemberPieces(out, packed);
  if (!written) return written;
  terminal::Print(" %u.%u%%\n", packed.ratio_tenths / 10, packed.ratio_tenths % 10);

  std::fputc(0, out);
  // Nothing may stand behind the end byte.
  const auto end = static_cast<off_t>(packed.bytes.size());
  if (std::fflush(out) != 0 || ftruncate(fileno(out), end) != 0 || std::ferror(out) != 0) {
    return StopPacking(kCantWriteText);
  }
  return {};
}

RunStep<MemberFile> PackMemberFile(const std::string& input_path, const std::string& member_name) {
  RunStep<std::string> reserved = NewTempName();
  if (!reserved) return reserved.stop();
  MemberFile packed{std::move(reserved).value(), PackOutcome::kPacked};
  files::FilePtr out(std::fopen(packed.name.c_str(), "w+b"));
  if (!out) {
    files::RemoveTempFile(packed.name);
    return StopPacking(kCantOpenTemporaryText);
  }
  files::FilePtr in = files::OpenExisting(input_path, "rb");
  if (in) {
    RunStatus written = WriteMember(in.get(), lzh::MemberNameForHeader(member_name), out.get());
    if (!written) return written.stop();
  } else {
    terminal::PrintErr("Can't open %s\n", input_path.c_str());
    packed.outcome = PackOutcome::kInputNotOpened;
  }
  in.reset();
  if (std::fclose(out.release()) != 0) return StopPacking(kCantWriteText);
  return packed;
}

RunStatus DecodeMemberToFile(const std::string& image_path, uint32_t offset,
                             const std::string& output_path, bool only_new) {
  RunStep<FileBytes> image = LoadImageFrom(image_path, offset);
  if (!image) return image.stop();
  // The one reader of the run; its state is fixed in size.
  static lzh::MemberReader reader;
  const core::Result<lzh::MemberStart> start = reader.Start(image->view(), 0);
  if (!start) return StopReading(CodecMessage(start.error().code));

  files::FilePtr output(only_new ? files::CreateNewFile(output_path)
                                 : files::FilePtr(std::fopen(output_path.c_str(), "wb")));
  if (!output) return StopReading(kUnableToWriteText);
  if (start->unknown_method) {
    terminal::PrintErr("Unknown method: %u\n", static_cast<unsigned>(start->method_byte));
  }
  for (;;) {
    const core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
    if (!piece) return StopReading(CodecMessage(piece.error().code));
    if (piece->empty()) break;
    if (std::fwrite(piece->data(), 1, piece->size(), output.get()) < piece->size()) {
      return StopReading(kUnableToWriteText);
    }
  }
  if (std::fclose(output.release()) != 0) return StopReading(kUnableToWriteText);
  return {};
}

}  // namespace bioslogo::classic
