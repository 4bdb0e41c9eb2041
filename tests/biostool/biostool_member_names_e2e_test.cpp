// SPDX-License-Identifier: GPL-3.0-or-later
// Stored member names as biostool shows them: the lines for people read a name up to its
// first NUL byte, as the BIOS does; walk's member lines and the JSON keep every byte; bytes
// outside printable ASCII (DEL among them) and the backslash are written as \xNN.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

TEST(BiostoolMemberNames, PeopleReadUpToTheFirstNulTheListsKeepEveryByte) {
  struct Case {
    std::string stored;
    std::string for_people;  // info's "named ..."
    std::string exact;       // walk's member line and the JSON
  };
  const Case cases[] = {
      // As real images store it: the name, a NUL and whatever stood behind it.
      {std::string("LOGO.BMP\0r\x0CIn", 13), "LOGO.BMP", "LOGO.BMP\\x00r\\x0CIn"},
      {std::string("LOGO.BMP\0\0", 10), "LOGO.BMP", "LOGO.BMP\\x00\\x00"},
      {"LO\x7FGO\\.BMP", "LO\\x7FGO\\x5C.BMP", "LO\\x7FGO\\x5C.BMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exact);
    ImageBuilder b;
    b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
    const uint32_t logo_at = b.Logo(500, c.stored);
    b.Fill(1000, 0xFF);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", b.bytes);

    ProcessResult info = RunBiostool({"info", "bios.bin"}, dir.path());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find(", named " + c.for_people + "\n"), std::string::npos) << info.out;

    ProcessResult walk = RunBiostool({"walk", "bios.bin"}, dir.path());
    EXPECT_EQ(walk.exit_code, 0) << walk.err;
    const std::vector<std::string> lines = LinesOf(walk.out);
    ASSERT_EQ(lines.size(), 3u) << walk.out;
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%08x", logo_at);
    EXPECT_EQ(lines[1],
              std::string("member\t") + offset + "\t-lh0-\t500\t500\t4000:0000\t" + c.exact);

    ProcessResult json = RunBiostool({"walk", "bios.bin", "--json"}, dir.path());
    EXPECT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["members"][1]["name"], c.exact) << json.out;
  }
}

// A file name with DEL in it is written escaped in a failure line.
TEST(BiostoolMemberNames, DelInAFileNameIsEscapedInText) {
  ScratchDir dir;
  ProcessResult r = RunBiostool({"walk", "a\x7F.bin"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "a\\x7F.bin: there is no such file\n");
}

}  // namespace
}  // namespace bioslogo::testing
