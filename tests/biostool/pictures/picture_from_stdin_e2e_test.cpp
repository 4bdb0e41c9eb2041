// SPDX-License-Identifier: GPL-3.0-or-later
// A picture named "-" is read from standard input: a pipe or a file given to it, with the
// bound of any picture; insert and convert make of it what they make of the file.
#include <string>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/picture_test_bitmaps.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

ProcessResult BiostoolWithInput(const std::vector<std::string>& args, const fs::path& cwd,
                                const std::string& input) {
  ProcessOptions o;
  o.cwd = cwd;
  o.stdin_data = input;
  return RunProcess(BiostoolBinary(), args, o);
}

TEST(PictureFromStandardInput, InsertAndConvertTakeItAsTheFile) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  const std::vector<uint8_t> bitmap = SmallBitmap().Bytes();
  WriteBytes(dir / "logo.bmp", bitmap);
  const std::string piped(bitmap.begin(), bitmap.end());
  struct Case {
    std::vector<std::string> from_file, from_input;
    const char* out_file;
    const char* out_input;
  };
  // The member of a picture from standard input is named logo.bmp, as the file here is.
  const Case cases[] = {
      {{"insert", "bios.bin", "logo.bmp", "--output", "a.bin", "--quiet"},
       {"insert", "bios.bin", "-", "--output", "b.bin", "--quiet"},
       "a.bin",
       "b.bin"},
      {{"convert", "logo.bmp", "a.png", "--quiet"},
       {"convert", "-", "b.png", "--quiet"},
       "a.png",
       "b.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from_input[0]);
    ProcessResult file = BiostoolWithInput(c.from_file, dir.path(), "");
    ASSERT_EQ(file.exit_code, 0) << file.err;
    ProcessResult input = BiostoolWithInput(c.from_input, dir.path(), piped);
    ASSERT_EQ(input.exit_code, 0) << input.err;
    EXPECT_EQ(input.out, "");
    EXPECT_EQ(ReadBytes(dir / c.out_input), ReadBytes(dir / c.out_file));
  }
  // Nothing on standard input is no picture: the image stays as it was.
  ProcessResult empty = BiostoolWithInput({"insert", "bios.bin", "-"}, dir.path(), "");
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), SampleImage());
}

}  // namespace
}  // namespace bioslogo::testing
