/*
 * Writes, flushes and closes in turn, running each step even after a failure, so the stream always
 * gets closed.
 */
#include "picture/picture_files.h"

#include <cstdio>

namespace bioslogo {

bool WriteAndClose(FilePtr stream, const std::vector<uint8_t>& bytes) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) == bytes.size();
  ok = std::fflush(stream.get()) == 0 && ok;
  return std::fclose(stream.release()) == 0 && ok;
}

}  // namespace bioslogo
