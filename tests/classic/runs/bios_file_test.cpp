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

// A stream whose every read fails.
ssize_t FailingRead(void*, char*, size_t) {
  errno = EIO;
  return -1;
}
int NoSeekNeeded(void*, off64_t* offset, int) {
  *offset = 0;
  return 0;
}

TEST(LoadBiosImage, AReadThatFailsEndsTheRun) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "read mode");
    FILE* f = fopencookie(nullptr, "rb", {FailingRead, nullptr, NoSeekNeeded, nullptr});
    ASSERT_NE(f, nullptr);
    Captured c = Capture([&] { OrEndRun(classic::ReadBiosImage(f, kBios, whole)); });
    std::fclose(f);
    // In read mode the length the stream gave (0) leaves nothing to read.
    if (whole) {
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
