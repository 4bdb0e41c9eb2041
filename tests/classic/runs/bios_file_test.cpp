// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS image file as the runs read it (classic/bios_file): a read that fails ends the run.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "classic/bios_file.h"
#include "classic/run_end.h"
#include "classic/runs/bios_file_test_support.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using namespace bios_file_test;  // NOLINT(google-build-using-namespace)

// A stream of `length` bytes (the cookie) whose every read fails.
ssize_t FailingRead(void*, char*, size_t) {
  errno = EIO;
  return -1;
}
int SeekIn(void* cookie, off64_t* offset, int whence) {
  static off64_t position = 0;
  const off64_t length = *static_cast<const off64_t*>(cookie);
  position = whence == SEEK_SET   ? *offset
             : whence == SEEK_CUR ? position + *offset
                                  : length + *offset;
  *offset = position;
  return 0;
}

TEST(LoadBiosImage, AReadThatFailsEndsTheRun) {
  for (off64_t length : {off64_t{0}, off64_t{100}}) {
    SCOPED_TRACE(length);
    FILE* f = fopencookie(&length, "rb", {FailingRead, nullptr, SeekIn, nullptr});
    ASSERT_NE(f, nullptr);
    Captured c = Capture([&] { OrEndRun(classic::ReadBiosImage(f, kBios)); });
    std::fclose(f);
    // The length the stream gives when opened is what is read: 0 leaves nothing to read.
    if (length > 0) {
      EXPECT_EQ(c.exit_code, 1);
      EXPECT_EQ(c.out, std::string("Could not read ") + kBios + ": Input/output error\n");
    } else {
      EXPECT_FALSE(c.exit_code.has_value());
      EXPECT_EQ(c.out, "");
    }
  }
}

}  // namespace
}  // namespace bioslogo
