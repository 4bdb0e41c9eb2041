// SPDX-License-Identifier: GPL-3.0-or-later
// biostool walk, run as a program in a scratch directory.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::ImageBuilder;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Runs biostool with the scratch directory as its working directory, so a bare name such as
// bios.bin resolves there and any file the program left behind would show up in dir.Entries(). The
// image argument goes through unchanged, because the program repeats it in its messages.
ProcessResult Walk(const ScratchDir& dir, const std::string& image, bool insertion) {
  std::vector<std::string> args = {"walk", image};
  if (insertion) args.push_back("--insertion");
  ProcessOptions options;
  options.cwd = dir.path();
  return RunProcess(testing::BiostoolBinary(), args, options);
}

// Cuts text at each separator and keeps empty fields, which the callers count on when they check
// field counts. Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline yields nothing after a final separator, so the last empty field is added by hand:
  // "result\theader-error\t" gives three fields, not two.
  if (!text.empty() && text.back() == by) parts.push_back("");
  return parts;
}

// Member lines as the walk prints them. Each offset is the sum of the record lengths before it:
// 0x153 for EXT.ROM, then 0x153 + 0x9B = 0x1ee for the logo.
constexpr const char* kSystemLine = "member\t0x00000000\t-lh0-\t300\t300\t5000:0000\tSYSTEM.BIN\n";
constexpr const char* kExtLine = "member\t0x00000153\t-lh0-\t120\t120\tE000:0000\tEXT.ROM\n";
constexpr const char* kLogoLine = "member\t0x000001ee\t-lh0-\t500\t500\t4000:0000\tLOGO.BMP\n";

// Builds the two members that most images here start with; rest then adds what follows, beginning
// at 0x1ee. The lengths are 27 + name + data + the bytes at the end: 27 + 10 + 300 + 2 = 339 =
// 0x153 and 27 + 7 + 120 + 1 = 155 = 0x9B. Changing a name or size here moves the offsets in the
// expected outputs.
ImageBuilder Chain(const std::function<void(ImageBuilder&)>& rest) {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);  // 0x153 bytes
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);        // 0x9B bytes
  rest(b);
  return b;
}

// A walk that reads the image ends with exit code 0 whatever it finds; the result line tells.
TEST(BiostoolWalk, OutputAndExitCode) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
    bool insertion;
    std::string out;
    int exit_code;
  };
  // Serves both logo images: the plain text walk ends its member lines at the logo, so LATE.ROM
  // never appears in them.
  const std::string logo_last_lines = std::string(kSystemLine) + kExtLine + kLogoLine;
  // In insertion mode the room is the old logo's record plus the 0xFF bytes behind it: 536 + 1000
  // = 1536. The four zero bytes at the end are not counted.
  auto logo_last = [] {
    return Chain([](ImageBuilder& b) {
      b.Logo(500);
      b.Fill(1000, 0xFF);
      b.Fill(4, 0x00);
    });
  };
  // A member behind the logo changes the result only in insertion mode, where the outcome becomes
  // not-last.
  auto logo_not_last = [] {
    return Chain([](ImageBuilder& b) {
      b.Logo(500);
      b.Member("LATE.ROM", 0xE800, 0x0000, 10);
      b.Fill(100, 0xFF);
    });
  };
  const std::vector<Case> cases = {
      {"logo as the last member", logo_last, false, logo_last_lines + "result\tlogo\t0x000001ee\n",
       0},
      // Taking the logo out does not mind what follows it.
      {"logo not last", logo_not_last, false, logo_last_lines + "result\tlogo\t0x000001ee\n", 0},
      {"logo as the last member, insertion", logo_last, true,
       logo_last_lines + "result\tlogo\t0x000001ee\troom=1536\told_logo_len=536\n", 0},
      {"logo not last, insertion", logo_not_last, true,
       logo_last_lines +
           "Bios Error:The placement of Logo is not at the last!\nresult\tnot-last\t0x000001ee\n",
       0},
      {"no logo", [] { return Chain([](ImageBuilder& b) { b.Fill(100, 0xFF); }); }, false,
       std::string(kSystemLine) + kExtLine +
           "The bios.bin bios has no added logo!\nresult\tno-logo\t0x000001ee\n",
       0},
      {"no logo, insertion", [] { return Chain([](ImageBuilder& b) { b.Fill(100, 0xFF); }); }, true,
       std::string(kSystemLine) + kExtLine +
           "result\tno-logo\t0x000001ee\troom=100\told_logo_len=0\n",
       0},
      {"header error",
       [] {
         ImageBuilder b = Chain([](ImageBuilder& c) { c.Fill(100, 0xFF); });
         // Alters the header byte at position 20 of EXT.ROM, the second record. The checksum is
         // then recomputed, so that the walk reports this byte and not a checksum error. The
         // expected output has no line for EXT.ROM, and the position in its result line is empty.
         b.bytes[0x153 + 20] = 0;
         testing::FixChecksum(b.bytes, 0x153);
         return b;
       },
       true,
       std::string(kSystemLine) +
           "position 20 not be 1, file bios.bin error!\nresult\theader-error\t\n",
       0},
      {"resynchronised, names escaped",
       [] {
         ImageBuilder b;
         b.bytes = {0x30, 0x01};  // a checksum that zeros do not give
         b.PadTo(0x10000, 0x00);
         // The name holds a tab, a backslash and a byte above 0x7F, which the walk must print as
         // \x09, \x5C and \x80 to keep its tab-separated line intact. The record takes 27 + 6 + 3
         // + 1 = 37 = 0x25 bytes, so the chain ends at 0x10025.
         b.Member("a\tb\\c\x80", 0x5000, 0x0001, 3);
         b.Fill(10, 0xFF);
         return b;
       },
       true,
       "member\t0x00010000\t-lh0-\t3\t3\t5000:0001\ta\\x09b\\x5Cc\\x80\n"
       "result\tno-logo\t0x00010025\troom=10\told_logo_len=0\tresynced\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Kept for the comparison after the run: the walk only reads, so the image must be unchanged
    // and still the only entry in the directory.
    std::vector<uint8_t> image = c.image().bytes;
    WriteBytes(dir / "bios.bin", image);
    ProcessResult r = Walk(dir, "bios.bin", c.insertion);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), image);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

// walk --json lists every member; behind a logo that is not the last member it goes on
// with the chain. Offsets from the record lengths: SYSTEM.BIN 0x153 bytes, EXT.ROM 0x9B,
// LOGO.BMP 8 + 27 + 500 + 1 = 0x218, so LATE.ROM stands at 0x406 = 1030.
TEST(BiostoolWalk, JsonListsTheMembersOnPastALogoThatIsNotLast) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
    std::string members;  // offset name is_logo, one member a line
  };
  // The JSON offsets are decimal: 339 is 0x153 and 494 is 0x1ee.
  const std::vector<Case> cases = {
      {"logo as the last member",
       [] {
         return Chain([](ImageBuilder& b) {
           b.Logo(500);
           b.Fill(100, 0xFF);
         });
       },
       "0 SYSTEM.BIN false\n339 EXT.ROM false\n494 LOGO.BMP true\n"},
      {"logo not last",
       [] {
         return Chain([](ImageBuilder& b) {
           b.Logo(500);
           b.Member("LATE.ROM", 0xE800, 0x0000, 10);
           b.Fill(100, 0xFF);
         });
       },
       "0 SYSTEM.BIN false\n339 EXT.ROM false\n494 LOGO.BMP true\n1030 LATE.ROM false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", c.image().bytes);
    ProcessOptions options;
    options.cwd = dir.path();
    ProcessResult r =
        RunProcess(testing::BiostoolBinary(), {"walk", "bios.bin", "--json"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // The fields of each member object, in the order they come.
    std::string members;
    // Relies on is_logo, name and offset coming in this order inside an object. [^}]* cannot cross
    // a closing brace, so one match never mixes the fields of two members.
    const std::regex member(
        "\"is_logo\": (true|false),[^}]*\"name\": \"([^\"]*)\",[^}]*\"offset\": (\\d+),");
    for (std::sregex_iterator m(r.out.begin(), r.out.end(), member), end; m != end; ++m) {
      // The groups are put back in the order offset, name, is_logo. An object the pattern does not
      // match adds no line, and the comparison below then fails.
      members += (*m)[3].str() + " " + (*m)[2].str() + " " + (*m)[1].str() + "\n";
    }
    EXPECT_EQ(members, c.members) << r.out;
  }
}

TEST(BiostoolWalk, ImageThatCannotBeOpened) {
  ScratchDir dir;
  ProcessResult r = Walk(dir, "nope.bin", true);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "nope.bin: there is no such file\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(dir.Entries().empty());
}

// The walk's results for the shared sample images, in both modes, against their index.
TEST(BiostoolWalk, SharedImagesMatchTheirIndex) {
  // Has to come before the next line, which dereferences SharedDir().
  BIOSLOGO_REQUIRE_SHARED();
  const auto folder = *testing::SharedDir() / "corpus" / "bios";
  std::ifstream index(folder / "index.tsv");
  ASSERT_TRUE(index.good());
  std::string line;
  // The first line names the columns; the rows below are looked up by these names, so column order
  // does not matter.
  std::getline(index, line);
  const std::vector<std::string> columns = Split(line, '\t');
  while (std::getline(index, line)) {
    if (line.empty()) continue;
    std::vector<std::string> values = Split(line, '\t');
    // Guards the loop below, which indexes values by column number. Empty cells at the end of a
    // row still count, since Split keeps them.
    ASSERT_EQ(values.size(), columns.size()) << line;
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < columns.size(); ++i) row[columns[i]] = values[i];
    const std::string image = (folder / row["file"]).string();
    SCOPED_TRACE(row["file"]);

    // Maps the short keys of the read_messages column to the full texts. They are built for each
    // row because the program repeats the image path as it was given.
    const std::map<std::string, std::string> messages = {
        {"no-logo", "The " + image + " bios has no added logo!\n"},
        {"attr", "position 19 not be 20h, file " + image + " error!\n"},
        {"level", "position 20 not be 1, file " + image + " error!\n"},
        {"size0", "Headersize=0,file " + image + " error!\n"},
        {"checksum", "Checksum error,file " + image + " error!\n"},
    };
    // Runs one mode and compares its result line with the index. An ASSERT that fails in here
    // returns from the lambda only, so the other mode and the remaining rows are still checked.
    auto check = [&](bool insertion, const std::string& outcome, const std::string& pos) {
      ScratchDir dir;
      ProcessResult r = Walk(dir, image, insertion);
      // The walk read the image: whatever it found, the result line tells.
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(dir.Entries().empty());
      std::vector<std::string> lines = Split(r.out, '\n');
      ASSERT_GE(lines.size(), 2u);
      ASSERT_EQ(lines.back(), "");
      // The output ends in a newline, so the last part is empty and the result line is the one
      // before it.
      std::vector<std::string> result = Split(lines[lines.size() - 2], '\t');
      ASSERT_GE(result.size(), 3u);
      EXPECT_EQ(result[0], "result");
      EXPECT_EQ(result[1], outcome);
      // An empty position in the index means the walk must print none either; it is handled apart
      // because stoul throws on an empty string.
      if (pos.empty()) {
        EXPECT_EQ(result[2], "");
      } else {
        // Compared as numbers, so leading zeros or a missing 0x in the index make no difference.
        EXPECT_EQ(std::stoul(result[2], nullptr, 16), std::stoul(pos, nullptr, 16));
      }
      std::map<std::string, std::string> fields;
      bool resynced = false;
      // What follows the position is either key=value, such as room=1536, or the bare word
      // resynced.
      for (size_t i = 3; i < result.size(); ++i) {
        size_t eq = result[i].find('=');
        if (eq == std::string::npos) {
          resynced = resynced || result[i] == "resynced";
        } else {
          fields[result[i].substr(0, eq)] = result[i].substr(eq + 1);
        }
      }
      EXPECT_EQ(resynced, row["resynced"] == "1");
      if (insertion) {
        // A field the walk did not print reads as an empty string here and so matches an empty
        // cell in the index.
        EXPECT_EQ(fields["room"], row["room"]);
        EXPECT_EQ(fields["old_logo_len"], row["old_logo_len"]);
      } else {
        // Besides member lines, the output holds exactly the listed messages.
        std::string text;
        for (const std::string& l : lines) {
          if (l.rfind("member\t", 0) != 0 && l.rfind("result\t", 0) != 0 && !l.empty()) {
            text += l + "\n";
          }
        }
        std::string expected;
        // The keys are joined in the order listed, so the index must give the messages in the
        // order the walk prints them.
        for (const std::string& m : Split(row["read_messages"], ',')) {
          if (m.empty()) continue;
          // Stops with the unknown key in the failure text, where at() below would throw.
          ASSERT_TRUE(messages.count(m)) << "unknown message " << m;
          expected += messages.at(m);
        }
        EXPECT_EQ(text, expected);
      }
    };
    // The two modes have their own outcome and position columns, since the same image can end
    // differently in each, as a logo that is not last does.
    check(false, row["read_outcome"], row["logo_pos"]);
    check(true, row["insert_outcome"], row["insert_logo_pos"]);
  }
}

}  // namespace
}  // namespace bioslogo
