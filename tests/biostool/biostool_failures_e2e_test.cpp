// SPDX-License-Identifier: GPL-3.0-or-later
// biostool's failures end to end: exit code 1 for a failure and 2 for a usage error, one
// line on standard error that names the file and the reason, nothing on standard output,
// every file as it was and no other file left; --help and --version on standard output.
#include <regex>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "support/biostool_fixture.h"
#include "support/logo_data_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

// Runs a table of failing commands. The input files are built once as bytes, and each row then
// gets a fresh directory that holds them all, runs one command there, and compares exit code, both
// output streams, the directory listing and the contents of every file. A new row therefore needs
// only its arguments and the message expected; a new input file has to go into `files`, where it
// is set up and checked for all rows.
TEST(BiostoolFailures, ExitCodeOneLineOnStandardErrorAndNoChange) {
  // The image with a logo is made by the tool itself, in a directory of its own. The lambda is
  // called on the spot and returns the bytes, so they no longer depend on that directory when the
  // rows use them.
  const Bytes with_logo = [] {
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "logo.bmp", SampleBitmap());
    EXPECT_EQ(RunBiostool({"insert", "bios.bin", "logo.bmp"}, dir.path()).exit_code, 0);
    return ReadBytes(dir / "bios.bin");
  }();
  const Bytes not_last = LogoNotLastImage();
  LogoRecipe deep;
  // At 24 bits per pixel this logo is one that `get`, `render` and `view` each refuse by its
  // depth; the `deep.bin` rows rest on this value.
  deep.bit_count = 24;
  // The offset behind the first member: its header (the size byte plus 2), 300 bytes of data and a
  // two-byte trailer. It needs no thousands separator, because the size byte is at most 255 and
  // the sum at most 255 + 2 + 300 + 2 = 559.
  const std::string not_last_at = std::to_string(not_last[0] + 2 + 300 + 2);
  // The sample's second member: behind the first (with its two-byte trailer).
  const Bytes& sample = SampleImage();
  // The same sum as for `not_last_at`, but with the packed size read from the header, where it
  // stands as a little-endian 32-bit number at offset 7. `WithBadAttribute` gets this offset and
  // the expected message names it, so the two cannot drift apart.
  const size_t second_member = sample[0] + 2 + core::ReadLe32(&sample[7]) + 2;
  // Writes a number the way the messages do, with a comma between groups of three digits: 84735
  // becomes 84,735.
  auto grouped = [](size_t n) {
    std::string digits = std::to_string(n);
    // Goes from the right to the left, so a comma put in does not shift the places still to come:
    // 4194305 has 7 digits, gets commas at 4 and then at 1, and reads 4,194,305. The length is
    // made signed first, because with one or two digits the start is below zero and the loop must
    // not run; three digits start at 0 and get no leading comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
      digits.insert(static_cast<size_t>(i), ",");
    return digits;
  };
  // Names and contents of what lies in the directory for every row, wanted by its command or not.
  // Some sizes sit on a limit: `small.bin` has a room of 2,000 bytes and so takes 1,999 at most,
  // and `big.dat` is 4 MiB and one byte, 4,194,305. `old.bmp` stands for an output that already
  // exists, so its three bytes must survive even the rows with --force.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"bios.bin", SampleImage()},
      {"with.bin", with_logo},
      {"small.bin", WithRoom(SampleImage(), 2000)},
      {"notlast.bin", not_last},
      {"badattr.bin", WithBadAttribute(SampleImage(), second_member)},
      {"deep.bin", ImageWithMember(PackWithBiostool(BuildLogoData(deep), "DEEP.BMP").bytes)},
      {"logo.bmp", SampleBitmap()},
      {"noise.bmp", NoiseBitmap(320, 272).Bytes()},
      {"cut.bmp",
       [] {
         TestBitmap cut = PlainBitmap(641, 2);  // larger than the screen: it is converted
         cut.truncate_to = 1200;
         return cut.Bytes();
       }()},
      {"giant.bmp",
       [] {
         Bytes giant = SampleBitmap();  // 20,000 x 20,000 by its headers: it is converted
         // A bitmap file keeps its width at offset 18 and its height at offset 22. Only these two
         // fields change, so the file stays as small as the sample while it claims 20,000 x 20,000
         // = 400,000,000 pixels, four times the limit that the message names.
         core::WriteLe32(&giant[18], 20000);
         core::WriteLe32(&giant[22], 20000);
         return giant;
       }()},
      {"notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"old.bmp", {'O', 'L', 'D'}},
      {"big.dat", Bytes((4u << 20) + 1, 0x55)},
  };
  // Appended to an escaped file name to form a pattern. It holds no character that is special in a
  // regular expression, so it is used as it stands; a period or parenthesis added here would need
  // escaping.
  const std::string bad_image = ": no member header checks out: not a BIOS image of this kind\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    // Periods and parentheses of the message are escaped in the rows. An unescaped pair of
    // parentheses would be a group, and the pattern would then no longer match the ones printed.
    // The final newline belongs to the pattern, because the match must reach the end of the text.
    std::string err;  // a regular expression for the whole of standard error
  };
  // Offsets and limits that are known are spelled out, while packed sizes are given as ranges:
  // `[3-9],[0-9]{3}` accepts 3,000 to 9,999, so a packer that does slightly better or worse does
  // not break the row. The rows with --force repeat failures from above with `old.bmp` as the
  // output, to show that permission to replace a file does not touch it before the command has
  // succeeded.
  const std::vector<Case> cases = {
      {{"insert", "none.bin", "logo.bmp"}, 1, "none\\.bin: there is no such file\n"},
      {{"insert", "bios.bin", "none.bmp"}, 1, "none\\.bmp: there is no such file\n"},
      {{"insert", "roms", "logo.bmp"}, 1, "roms: is a directory, not a file\n"},
      {{"insert", "logo.bmp", "logo.bmp"}, 1, "logo\\.bmp" + bad_image},
      // The two names swapped: the picture is named first, and the second is a BIOS image.
      {{"insert", "logo.bmp", "bios.bin"},
       1,
       "logo\\.bmp is a picture, not a BIOS image: the image comes first \\(biostool insert "
       "IMAGE PICTURE\\)\n"},
      // Neither a picture nor an image first: what it is not.
      {{"insert", "notes.txt", "bios.bin"}, 1, "notes\\.txt" + bad_image},
      {{"insert", "badattr.bin", "logo.bmp"},
       1,
       "badattr\\.bin: a member header has a wrong attribute \\(at offset " +
           grouped(second_member) + "\\)\n"},
      {{"insert", "notlast.bin", "logo.bmp"},
       1,
       "notlast\\.bin: the logo is not the last member of the image \\(at offset " + not_last_at +
           "\\), so a new one cannot be put in\n"},
      {{"insert", "small.bin", "logo.bmp"},
       1,
       "small\\.bin: the new logo needs [3-9],[0-9]{3} bytes; the largest logo this image takes "
       "is 1,999 bytes; `--fit` converts the picture to a size that fits\n"},
      {{"insert", "bios.bin", "noise.bmp"},
       1,
       "bios\\.bin: the new logo needs [0-9]{2,3},[0-9]{3} bytes; the largest logo this image "
       "takes is 84,735 bytes; `--fit` converts the picture to a size that fits\n"},
      {{"insert", "bios.bin", "cut.bmp"},
       1,
       "cut\\.bmp: the picture cannot be read: the file ends before the picture\n"},
      {{"insert", "bios.bin", "notes.txt"},
       1,
       "notes\\.txt: the file is not a picture of a kind that is read \\(JPEG, PNG, WebP, GIF, "
       "TIFF, HEIF, AVIF or BMP\\)\n"},
      {{"insert", "bios.bin", "giant.bmp"},
       1,
       "giant\\.bmp: the picture is too large \\(400,000,000 pixels, at most 100,000,000\\)\n"},
      {{"insert", "bios.bin", "logo.bmp", "--output", "nodir/new.bin"},
       1,
       "nodir/new\\.bin: cannot be written \\(cannot create a file beside it: no such file or "
       "directory\\); nothing was written\n"},
      {{"clear", "logo.bmp"}, 1, "logo\\.bmp" + bad_image},
      {{"clear", "notlast.bin", "--output", "new.bin"},
       1,
       "notlast\\.bin: the logo cannot be taken out: it is not the last member of the image "
       "\\(at offset " +
           not_last_at + "\\), and the members behind it would have to move\n"},
      {{"clear", "notlast.bin"},
       1,
       "notlast\\.bin: the logo cannot be taken out: it is not the last member of the image "
       "\\(at offset " +
           not_last_at + "\\), and the members behind it would have to move\n"},
      {{"get", "bios.bin", "out.png"}, 1, "bios\\.bin: the image has no logo\n"},
      {{"get", "with.bin", "old.bmp"}, 1, "old\\.bmp exists; --force replaces it\n"},
      {{"get", "deep.bin", "out.bmp"},
       1,
       "deep\\.bin: the logo has 24 bits per pixel; only an 8-bit logo can be saved\n"},
      {{"get", "none.bin", "out.bmp"}, 1, "none\\.bin: there is no such file\n"},
      {{"info", "none.bin"}, 1, "none\\.bin: there is no such file\n"},
      {{"info", "notes.txt"}, 1, "notes\\.txt" + bad_image},
      {{"info", "--json", "roms"}, 1, "roms: is a directory, not a file\n"},
      {{"walk", "logo.bmp", "--json"}, 1, "logo\\.bmp" + bad_image},
      {{"show", "bios.bin"}, 1, "bios\\.bin: the image has no logo\n"},
      {{"show", "none.bin"}, 1, "none\\.bin: there is no such file\n"},
      {{"walk", "none.bin"}, 1, "none\\.bin: there is no such file\n"},
      {{"walk", "roms"}, 1, "roms: is a directory, not a file\n"},
      {{"pack", "none.bin", "m.lzh", "LOGO.BMP"}, 1, "none\\.bin: there is no such file\n"},
      {{"pack", "big.dat", "m.lzh", "LOGO.BMP"},
       1,
       "big\\.dat: 4,194,305 bytes is too large to be a logo \\(4 MiB at most\\)\n"},
      {{"pack", "logo.bmp", "old.bmp", "LOGO.BMP"}, 1, "old\\.bmp exists; --force replaces it\n"},
      {{"unpack", "none.bin", "0", "out.dat"}, 1, "none\\.bin: there is no such file\n"},
      {{"unpack", "bios.bin", "1", "out.dat"},
       1,
       "bios\\.bin: the member at offset 1 cannot be decoded: the member header's checksum is "
       "wrong\n"},
      {{"render", "none.bin", "out.png"}, 1, "none\\.bin: there is no such file\n"},
      {{"render", "bios.bin", "out.png"}, 1, "bios\\.bin: the image has no logo\n"},
      {{"render", "deep.bin", "out.png"},
       1,
       "deep\\.bin: the logo has 24 bits per pixel; only an 8-bit logo can be shown\n"},
      {{"render", "notes.txt", "out.png"},
       1,
       "notes\\.txt: neither a BIOS image nor logo data \\(a logo member unpacked\\)\n"},
      {{"view", "none.bin"}, 1, "none\\.bin: there is no such file\n"},
      {{"view", "bios.bin"}, 1, "bios\\.bin: the image has no logo\n"},
      {{"view", "deep.bin"},
       1,
       "deep\\.bin: the logo has 24 bits per pixel; only an 8-bit logo can be shown\n"},
      {{"convert", "none.png", "out.bmp"},
       1,
       "none\\.png: the file cannot be opened \\(No such file or directory\\)\n"},
      {{"sample", "old.bmp", "s.bmp"}, 1, "old\\.bmp exists; --force replaces it\n"},
      {{"sample", "s.bin", "nodir/s.bmp"},
       1,
       "nodir/s\\.bmp: cannot be written \\(cannot create a file beside it: no such file or "
       "directory\\); nothing was written\n"},
      // With --force the output that exists stays as it was when the command fails.
      {{"get", "bios.bin", "old.bmp", "--force"}, 1, "bios\\.bin: the image has no logo\n"},
      {{"get", "bios.bin", "old.bmp", "--force", "--raw"},
       1,
       "bios\\.bin: the image has no logo\n"},
      {{"unpack", "bios.bin", "1", "old.bmp", "--force"},
       1,
       "bios\\.bin: the member at offset 1 cannot be decoded: the member header's checksum is "
       "wrong\n"},
      {{"pack", "none.bin", "old.bmp", "LOGO.BMP", "--force"},
       1,
       "none\\.bin: there is no such file\n"},
      {{"render", "bios.bin", "old.bmp", "--force"}, 1, "bios\\.bin: the image has no logo\n"},
      {{"convert", "notes.txt", "old.bmp", "--force"},
       1,
       "notes\\.txt: the file is not a picture of a kind that is read \\(JPEG, PNG, WebP, GIF, "
       "TIFF, HEIF, AVIF or BMP\\)\n"},
      {{"insert", "bios.bin", "notes.txt", "--output", "old.bmp", "--force"},
       1,
       "notes\\.txt: the file is not a picture of a kind that is read \\(JPEG, PNG, WebP, GIF, "
       "TIFF, HEIF, AVIF or BMP\\)\n"},
      {{"clear", "notlast.bin", "--output", "old.bmp", "--force"},
       1,
       "notlast\\.bin: the logo cannot be taken out: it is not the last member of the image "
       "\\(at offset " +
           not_last_at + "\\), and the members behind it would have to move\n"},
      // Both outputs are made before either takes its place: the first stays as it was.
      {{"sample", "old.bmp", "nodir/s.bmp", "--force"},
       1,
       "nodir/s\\.bmp: cannot be written \\(cannot create a file beside it: no such file or "
       "directory\\); nothing was written\n"},
  };
  for (const Case& c : cases) {
    std::string command;
    // The joined text serves only the trace of a failed check; the program gets the arguments as a
    // list.
    for (const std::string& a : c.args) command += " " + a;
    SCOPED_TRACE("biostool" + command);
    ScratchDir dir;
    for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
    // For the rows that name a directory where a file is expected. It has to exist before the
    // listing below is taken, or it would count as something the command left behind.
    fs::create_directory(dir / "roms");
    // Taken after all the setup and before the run, so that any difference afterwards comes from
    // the command, such as a partly written output that was not removed.
    const std::vector<std::string> before = dir.Entries();
    ProcessResult r = RunBiostool(c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    EXPECT_EQ(LinesOf(r.err).size(), 1u);
    EXPECT_EQ(dir.Entries(), before);
    // The listing compares names only. An input or an existing output that was overwritten in
    // place shows up only here, where the contents are compared.
    for (const auto& [name, bytes] : files) EXPECT_TRUE(ReadBytes(dir / name) == bytes) << name;
  }
}

// Standard output that cannot be written is a failure: the listing did not reach the reader.
TEST(BiostoolFailures, StandardOutputThatCannotBeWrittenEndsWithOne) {
  // On Linux, every write to this device fails as if the disk were full, which gives the error
  // without filling a disk. Systems without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  for (const std::string args :
       {"walk bios.bin", "walk bios.bin --insertion", "walk bios.bin --json", "info bios.bin"}) {
    SCOPED_TRACE(args);
    ProcessOptions options;
    options.cwd = dir.path();
    // A shell is needed for the redirection. The program's path is quoted, so a space in it does
    // no harm, while `args` is left unquoted so that the shell splits it into words. The exit code
    // is that of the command, the last thing the shell runs.
    ProcessResult r = RunProcess(
        "/bin/sh", {"-c", "'" + BiostoolBinary().string() + "' " + args + " > /dev/full"}, options);
    EXPECT_EQ(r.exit_code, 1);
    // The message begins with the program's name instead of a file's, since the image was read
    // without trouble and it is the output that failed.
    EXPECT_EQ(r.err, "biostool: standard output cannot be written: no space left on device\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

// Measures first and then tests the limit from both sides: one insertion into the roomy sample
// gives the length of the member, and two more images are made with exactly that room and with one
// byte more. If the member took 5,000 bytes, a room of 5,000 would be refused with "needs 5,000"
// and "takes is 4,999", and a room of 5,001 would do.
TEST(BiostoolFailures, TooLargeANewLogoNamesTheImageWithTheNumbers) {
  // A room of exactly the length of the sample bitmap's member file does not take it: the
  // member must be shorter than the room. The message gives both numbers.
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  WriteBytes(dir / "logo.bmp", SampleBitmap());
  // Stops the test on failure, because the member's length is worked out from the result of this
  // run.
  ASSERT_EQ(RunBiostool({"insert", "bios.bin", "logo.bmp"}, dir.path()).exit_code, 0);
  const Bytes inserted = ReadBytes(dir / "bios.bin");
  // The new logo is the chain's last member: header, data and the 0x00 trailer.
  const uint32_t member_length = ChainEnd(inserted) - ChainEnd(SampleImage());
  // An insertion that changed nothing would give a length of 0, and the rooms made from it would
  // test nothing of use.
  ASSERT_GT(member_length, 1000u);
  WriteBytes(dir / "b.bin", WithRoom(SampleImage(), member_length));
  ProcessResult r = RunBiostool({"insert", "b.bin", "logo.bmp"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  auto grouped = [](uint32_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
      digits.insert(static_cast<size_t>(i), ",");
    return digits;
  };
  // Compared as plain text and not as a pattern: both numbers are known here to the byte.
  EXPECT_EQ(r.err, "b.bin: the new logo needs " + grouped(member_length) +
                       " bytes; the largest logo this image takes is " +
                       grouped(member_length - 1) +
                       " bytes; `--fit` converts the picture to a "
                       "size that fits\n");
  // The refused image must be byte for byte what was written before the run.
  EXPECT_TRUE(ReadBytes(dir / "b.bin") == WithRoom(SampleImage(), member_length));
  // One byte more room, and it fits: the member is shorter than the room.
  WriteBytes(dir / "c.bin", WithRoom(SampleImage(), member_length + 1));
  EXPECT_EQ(RunBiostool({"insert", "c.bin", "logo.bmp"}, dir.path()).exit_code, 0);
}

TEST(BiostoolFailures, HelpAndVersionOnStandardOutput) {
  ScratchDir dir;
  // The version is taken from the other program's banner, so the two must agree on it and no
  // number has to be updated here at a release.
  ProcessResult banner = RunBioslogo({"--version"}, dir.path());
  std::smatch version;
  // Must hold before `version[1]` is used. The match points into `banner.out` and does not copy
  // it, so that string has to stay alive and unchanged until the last use.
  ASSERT_TRUE(std::regex_search(banner.out, version, std::regex("Version ([0-9]+\\.[0-9]+)")))
      << banner.out;
  ProcessResult r = RunBiostool({"--version"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  // The banner gives two parts of the version and biostool prints three, so the last may be any
  // number. The period between the first two is escaped: a banner with 1.2 gives the pattern
  // `1\.2\.[0-9]+`. The licence notice is joined on as part of the pattern and must end the
  // output.
  EXPECT_TRUE(std::regex_match(
      r.out,
      std::regex("biostool " + std::regex_replace(version[1].str(), std::regex("\\."), "\\.") +
                 "\\.[0-9]+\n" + testing::kLicenceNotice)))
      << r.out;
  EXPECT_EQ(r.err, "");
  struct Case {
    std::vector<std::string> args;
    std::string usage;
  };
  // The directory is empty, so the row that gives `bios.bin` before --help also shows that help is
  // printed without the image being there.
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: biostool [OPTIONS] COMMAND"},
      {{"-h"}, "Usage: biostool [OPTIONS] COMMAND"},
      {{"insert", "--help"}, "Usage: biostool insert [OPTIONS] IMAGE PICTURE"},
      {{"insert", "bios.bin", "--help"}, "Usage: biostool insert [OPTIONS] IMAGE PICTURE"},
      {{"clear", "--help"}, "Usage: biostool clear [OPTIONS] IMAGE"},
      {{"get", "-h"}, "Usage: biostool get [OPTIONS] IMAGE OUT"},
      {{"show", "--help"}, "Usage: biostool show [OPTIONS] IMAGE..."},
      {{"info", "--help"}, "Usage: biostool info [OPTIONS] IMAGE"},
      {{"walk", "--help"}, "Usage: biostool walk [OPTIONS] IMAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProcessResult h = RunBiostool(c.args, dir.path());
    EXPECT_EQ(h.exit_code, 0);
    // Only the usage line is looked for, so the rest of a help text can change without breaking
    // this test.
    EXPECT_NE(h.out.find(c.usage), std::string::npos) << h.out;
    EXPECT_EQ(h.err, "");
  }
  EXPECT_TRUE(dir.Entries().empty());
}

// insert --help lists each placement once, in two groups, each place without and with the
// progress label; the page's placement list is made to match it.
TEST(BiostoolFailures, InsertHelpListsEachPlacementOnceInTwoGroups) {
  ScratchDir dir;
  ProcessResult h = RunBiostool({"insert", "--help"}, dir.path());
  EXPECT_EQ(h.exit_code, 0);
  // The whole list is one string, so order, spacing and wording all count. A placement that is
  // added, renamed or moved has to be changed here too.
  const std::string expected =
      "Placements (--placement CODE):\n"
      " The logo alone, while the machine boots:\n"
      "  f0    centre\n"
      "  f01   centre, with the \"Booting Progress\" label\n"
      "  f1    top left\n"
      "  f11   top left, with the \"Booting Progress\" label\n"
      "  f2    top right\n"
      "  f21   top right, with the \"Booting Progress\" label\n"
      "  f3    bottom right\n"
      "  f31   bottom right, with the \"Booting Progress\" label\n"
      "  f4    bottom left\n"
      "  f41   bottom left, with the \"Booting Progress\" label\n"
      " The logo with the boot messages:\n"
      "  a2    top right, with the boot messages\n"
      "  a3    bottom right, with the boot messages\n";
  // Text before and after the list is free, but the list must appear in one piece: a line put
  // between two of these entries makes the search fail.
  EXPECT_NE(h.out.find(expected), std::string::npos) << h.out;
}

}  // namespace
}  // namespace bioslogo::testing
