// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/member_files.h"

#include <unistd.h>

#include <cstdio>

#include "classic/messages.h"
#include "classic/run_end.h"
#include "core/format.h"
#include "lzh/member_writer.h"
#include "terminal/console.h"

namespace bioslogo::classic {
namespace {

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

}  // namespace bioslogo::classic
