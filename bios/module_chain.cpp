#include "bios/module_chain.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "app/console.h"
#include "app/file_util.h"
#include "app/options.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "lzh/header.h"

namespace bioslogo {
namespace {

// Offsets and sizes are 32-bit; bytes at or beyond 4 GiB count as lying past the end.
constexpr uint64_t kMaxImageLength = 0xFFFFFFFFu;
constexpr uint64_t kResyncStep = 0x10000;
// The size byte, the checksum byte and a body block that covers every header size.
constexpr size_t kHeaderBlock = 2 + 256;
constexpr uint8_t kFreeByte = 0xFF;
constexpr uint8_t kAttribute = 0x20;
constexpr uint8_t kHeaderLevel = 1;

// The stream the walk reads, with the length it may read up to.
struct WalkStream {
  FILE* file;
  uint64_t length;
  const WalkNames* names;
  bool insertion;
};

// A failing read or write: the walk cannot go on truthfully, and the run ends.
[[noreturn]] void StreamFailure(const WalkStream& s, const char* what, int error) {
  if (s.insertion) {
    Print("Could not %s %s (%s); %s is unchanged.\n", what, s.names->work_name.c_str(),
          std::strerror(error), s.names->bios_name.c_str());
  } else {
    Print("Could not %s %s: %s\n", what, s.names->bios_name.c_str(), std::strerror(error));
  }
  if (!s.names->work_name.empty()) RegisterTempFile(s.names->work_name);
  EndRun(1);
}

bool SeekTo(const WalkStream& s, uint64_t position) {
  return fseeko(s.file, static_cast<off_t>(position), SEEK_SET) == 0;
}

// Reads up to `size` bytes at `position`, never past the walk's length.
size_t ReadAt(const WalkStream& s, uint64_t position, uint8_t* buffer, size_t size) {
  if (position >= s.length) return 0;
  uint64_t left = s.length - position;
  size_t want = left < size ? static_cast<size_t>(left) : size;
  if (!SeekTo(s, position)) StreamFailure(s, "read", errno);
  size_t got = std::fread(buffer, 1, want, s.file);
  if (got < want && std::ferror(s.file)) StreamFailure(s, "read", errno);
  return got;
}

// The byte at `position`, or -1 at the end of the file.
int ByteAt(const WalkStream& s, uint64_t position) {
  uint8_t byte;
  return ReadAt(s, position, &byte, 1) == 1 ? byte : -1;
}

void WriteFreeBytes(const WalkStream& s, uint64_t position, uint64_t count) {
  uint8_t block[4096];
  std::memset(block, kFreeByte, sizeof block);
  if (!SeekTo(s, position)) StreamFailure(s, "write", errno);
  while (count > 0) {
    size_t n = count < sizeof block ? static_cast<size_t>(count) : sizeof block;
    if (std::fwrite(block, 1, n, s.file) != n) StreamFailure(s, "write", errno);
    count -= n;
  }
  if (std::fflush(s.file) != 0) StreamFailure(s, "write", errno);
}

// The number of consecutive 0xFF bytes from `position` on.
uint64_t CountFreeBytes(const WalkStream& s, uint64_t position) {
  uint8_t block[4096];
  uint64_t count = 0;
  for (;;) {
    size_t got = ReadAt(s, position + count, block, sizeof block);
    for (size_t i = 0; i < got; ++i) {
      if (block[i] != kFreeByte) return count + i;
    }
    count += got;
    if (got < sizeof block) return count;
  }
}

// Copies the whole image stream into the new working copy; returns the bytes copied.
uint64_t CopyImage(FILE* image, FILE* work, const WalkNames& names) {
  WalkStream image_stream{image, 0, &names, false};
  WalkStream work_stream{work, 0, &names, true};
  if (std::fseek(image, 0, SEEK_SET) != 0) StreamFailure(image_stream, "read", errno);
  uint64_t copied = 0;
  uint8_t block[1 << 15];
  for (;;) {
    size_t got = std::fread(block, 1, sizeof block, image);
    if (got < sizeof block && std::ferror(image)) StreamFailure(image_stream, "read", errno);
    if (got > 0 && std::fwrite(block, 1, got, work) != got) {
      StreamFailure(work_stream, "write", errno);
    }
    copied += got;
    if (got < sizeof block) break;
  }
  if (std::fflush(work) != 0) StreamFailure(work_stream, "write", errno);
  return copied;
}

// Every failing header check: text mode first, then the caller's message; the working copy
// is left to the end of the run.
const char* HeaderFailure(const WalkStream& s, WalkResult& result) {
  RestoreTextMode();
  if (s.insertion) RegisterTempFile(s.names->work_name);
  result.walk_header_error = true;
  return s.names->bios_name.c_str();
}

WalkMember DescribeMember(uint64_t position, const uint8_t* header) {
  WalkMember m;
  m.offset = static_cast<uint32_t>(position);
  m.method.assign(reinterpret_cast<const char*>(header + 2), 5);
  m.packed_size = ReadLe32(header + 7);
  m.original_size = ReadLe32(header + 11);
  m.load_offset = ReadLe16(header + 15);
  m.load_segment = ReadLe16(header + 17);
  // The name as far as the header itself reaches.
  size_t total = header[0] + 2u;
  size_t room = total > 22 ? total - 22 : 0;
  size_t length = header[21] < room ? header[21] : room;
  m.name.assign(reinterpret_cast<const char*>(header + 22), length);
  return m;
}

// Finds the next header from `position` on, resynchronising in steps of 0x10000. Returns
// false (after the message) when the search runs past the end of the file.
bool FindHeader(const WalkStream& s, WalkResult& result, uint64_t& position,
                uint8_t (&header)[kHeaderBlock]) {
  for (;;) {
    if (position >= s.length) {
      Print("Checksum error,file %s error!\n", HeaderFailure(s, result));
      return false;
    }
    std::memset(header, 0, sizeof header);
    size_t got = ReadAt(s, position, header, sizeof header);
    size_t size = header[0];
    // A header that the end of the file cuts short has no checksum that could match.
    if (got >= size + 2 && HeaderChecksum(header + 2, size) == header[1]) return true;
    result.walk_resynced = true;
    position += kResyncStep;
  }
}

void Walk(const WalkStream& s, WalkResult& result, const MemberVisitor& visit) {
  uint64_t position = 0;
  uint8_t header[kHeaderBlock];
  for (;;) {
    if (!FindHeader(s, result, position, header)) return;

    uint64_t size = header[0];
    if (size == 0) Print("Headersize=0,file %s error!\n", HeaderFailure(s, result));
    if (header[19] != kAttribute) {
      Print("position 19 not be 20h, file %s error!\n", HeaderFailure(s, result));
    }
    if (header[20] != kHeaderLevel) {
      Print("position 20 not be 1, file %s error!\n", HeaderFailure(s, result));
    }
    if (result.walk_header_error) return;

    if (visit) visit(DescribeMember(position, header));

    uint64_t packed = ReadLe32(header + 7);
    uint16_t load_offset = ReadLe16(header + 15);
    uint16_t load_segment = ReadLe16(header + 17);
    if (load_offset == kLogoLoadOffset && load_segment == kLogoLoadSegment) {
      uint64_t record = size + packed + 3;
      result.logo_pos = static_cast<uint32_t>(position);
      result.logo_found = true;
      if (ByteAt(s, position + record) != kFreeByte) {
        result.logo_not_last = true;
        if (s.insertion) {
          Print("Bios Error:The placement of Logo is not at the last!");
          RegisterTempFile(s.names->work_name);
          EndRun(1);
        }
      } else if (s.insertion) {
        // The record ends before a byte of the file, so its length fits in 32 bits.
        result.old_logo_len = static_cast<uint32_t>(record);
      }
      return;
    }

    uint64_t trailer = (load_offset == 0x0000 && load_segment == kTrailer2LoadSegment) ? 2 : 1;
    uint64_t next = position + size + 2 + packed + trailer;
    if (ByteAt(s, next) == kFreeByte) {
      result.logo_pos = static_cast<uint32_t>(next);
      if (!s.insertion) {
        RestoreTextMode();
        Print("The %s bios has no added logo!\n", s.names->bios_name.c_str());
        result.walk_no_logo = true;
      }
      return;
    }
    position = next;
  }
}

uint64_t WalkLength(int64_t length) {
  if (length < 0) return 0;
  uint64_t n = static_cast<uint64_t>(length);
  return n < kMaxImageLength ? n : kMaxImageLength;
}

}  // namespace

void WalkModulesInto(FILE* image, const WalkNames& names, WalkResult& result,
                     const MemberVisitor& visit) {
  if (names.work_name.empty()) {
    WalkStream s{image, WalkLength(FileLength(image)), &names, false};
    Walk(s, result, visit);
    return;
  }

  FilePtr work(std::fopen(names.work_name.c_str(), "w+b"));
  if (!work) {
    Print("Not open file %s\n\n", names.work_name.c_str());
    ShowUsage(names.program_path, false);
    EndRun(1);
  }
  uint64_t copied = CopyImage(image, work.get(), names);
  WalkStream s{work.get(), copied < kMaxImageLength ? copied : kMaxImageLength, &names, true};
  Walk(s, result, visit);
  if (result.walk_header_error) return;

  if (result.logo_found) WriteFreeBytes(s, result.logo_pos, result.old_logo_len);
  // logo_pos lies inside the file and the count stops at its end: it fits in 32 bits.
  result.room = static_cast<uint32_t>(CountFreeBytes(s, result.logo_pos));
  if (std::fclose(work.release()) != 0) StreamFailure(s, "write", errno);
}

WalkResult WalkModules(FILE* image, const WalkNames& names, const MemberVisitor& visit) {
  WalkResult result;
  WalkModulesInto(image, names, result, visit);
  return result;
}

}  // namespace bioslogo
