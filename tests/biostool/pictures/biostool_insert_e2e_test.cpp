// SPDX-License-Identifier: GPL-3.0-or-later
// biostool insert and clear end to end against bioslogo: for a table of bitmaps and
// placement codes the new image is byte for byte the one bioslogo makes, biostool succeeds
// exactly when bioslogo says "Successfully!", prints nothing into a pipe, and leaves no
// other file behind; --output leaves the image alone.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/picture_fixtures.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

using nlohmann::json;

// Carries what two programs did with equal input: exit codes and streams, the image afterwards,
// and the directory listing. RunBoth fills it, and most tests then compare its two halves, first
// requiring that bioslogo itself succeeded where its image serves as the reference. WalkJson looks
// inside a result to check the newest member. The tests of converted pictures build their
// reference in two steps instead, biostool convert --fit followed by bioslogo, and compare the
// image with that of a single biostool insert.
struct Peers {
  ProcessResult legacy;
  ProcessResult tool;
  Bytes legacy_image;
  Bytes tool_image;
  std::vector<std::string> legacy_entries;
  std::vector<std::string> tool_entries;
};

// The same files in two directories; bioslogo runs in one, biostool in the other.
Peers RunBoth(const Bytes& image, const std::string& picture_name, const Bytes& picture,
              const std::vector<std::string>& legacy_args,
              const std::vector<std::string>& tool_args) {
  // Both programs change bios.bin in place, so in one directory the second would start from the
  // first one's result, and stray files could not be told apart.
  ScratchDir legacy_dir;
  ScratchDir tool_dir;
  for (const ScratchDir* dir : {&legacy_dir, &tool_dir}) {
    WriteBytes(*dir / "bios.bin", image);
    // An empty name means that the command takes no picture, as with clear.
    if (!picture_name.empty()) WriteBytes(*dir / picture_name, picture);
  }
  Peers p;
  p.legacy = RunBioslogo(legacy_args, legacy_dir.path());
  p.tool = RunBiostool(tool_args, tool_dir.path());
  // Images and listings are copied out here because both directories are local to this function.
  p.legacy_image = ReadBytes(legacy_dir / "bios.bin");
  p.tool_image = ReadBytes(tool_dir / "bios.bin");
  p.legacy_entries = legacy_dir.Entries();
  p.tool_entries = tool_dir.Entries();
  return p;
}

// Looks only at the end of the output, so text before the final line is allowed. The length is
// tested first: for output shorter than the 14 characters of the line, the subtraction would wrap
// around and compare would throw.
bool SaysSuccessfully(const std::string& out) {
  const std::string done = "Successfully!\n";
  return out.size() >= done.size() && out.compare(out.size() - done.size(), done.size(), done) == 0;
}

// The image is written to a directory of its own, so the walk cannot disturb the listings that a
// test compares.
json WalkJson(const Bytes& image) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", image);
  ProcessResult r = RunBiostool({"walk", "bios.bin", "--json"}, dir.path());
  // An ASSERT is not possible in a function that returns a value. After a failed walk the parse
  // still runs, and throws if the output is not JSON.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return json::parse(r.out);
}

TEST(BiostoolInsert, MakesTheImageThatBioslogoMakes) {
  const Bytes sample = SampleImage();
  Bytes with_logo;
  {
    // Makes the starting image for the row "over an old logo": one that already holds a logo
    // member, put there by bioslogo.
    Peers first = RunBoth(sample, "old.bmp", PlainBitmap(40, 30).Bytes(), {"bios.bin", "old.bmp"},
                          {"insert", "bios.bin", "old.bmp"});
    // Without a logo in this image the row would silently test a first insertion, so the test
    // stops here.
    ASSERT_TRUE(SaysSuccessfully(first.legacy.out)) << first.legacy.out;
    with_logo = first.legacy_image;
  }
  const Bytes bitmap = SampleBitmap();
  const Bytes plain = PlainBitmap(16, 8).Bytes();
  struct Case {
    const char* what;
    // Points at sample or with_logo, which both outlive the table.
    const Bytes* image;
    std::string picture_name;
    Bytes picture;
    // Normally added after the image and picture names. A list that starts with "--" is the whole
    // argument list instead.
    std::vector<std::string> legacy_options;
    std::vector<std::string> tool_options;
    bool succeeds;
    const char* method;  // of the new logo member
  };
  // Some rows pair different spellings on purpose: the tool's "a" is compared with /a and again
  // with /a2, so the two codes must give the same image, and F41 is compared with /f41. Noise does
  // not pack, so the 160 x 100 noise bitmap ends up stored as -lh0-; the 320 x 272 one is too
  // large for the image and must be refused.
  const std::vector<Case> cases = {
      {"f0 by default", &sample, "logo.bmp", bitmap, {}, {}, true, "-lh5-"},
      {"f0", &sample, "logo.bmp", bitmap, {"/f0"}, {"--placement", "f0"}, true, "-lh5-"},
      {"f3", &sample, "logo.bmp", bitmap, {"/f3"}, {"--placement", "f3"}, true, "-lh5-"},
      {"f41", &sample, "logo.bmp", bitmap, {"/f41"}, {"--placement", "f41"}, true, "-lh5-"},
      {"F41 in capitals",
       &sample,
       "logo.bmp",
       bitmap,
       {"/f41"},
       {"--placement=F41"},
       true,
       "-lh5-"},
      {"a", &sample, "logo.bmp", bitmap, {"/a"}, {"--placement", "a"}, true, "-lh5-"},
      {"a as a2", &sample, "logo.bmp", bitmap, {"/a2"}, {"--placement", "a"}, true, "-lh5-"},
      {"a2", &sample, "logo.bmp", bitmap, {"/a2"}, {"--placement", "a2"}, true, "-lh5-"},
      {"a3", &sample, "logo.bmp", bitmap, {"/a3"}, {"--placement", "a3"}, true, "-lh5-"},
      {"a3 on a full colour table",
       &sample,
       "plain.bmp",
       plain,
       {"/a3"},
       {"--placement", "a3"},
       true,
       "-lh5-"},
      {"gray", &sample, "logo.bmp", bitmap, {"/s"}, {"--gray"}, true, "-lh5-"},
      {"gray and f21",
       &sample,
       "logo.bmp",
       bitmap,
       {"/s", "/f21"},
       {"--gray", "--placement", "f21"},
       true,
       "-lh5-"},
      {"over an old logo",
       &with_logo,
       "logo.bmp",
       bitmap,
       {"/f1"},
       {"--placement", "f1"},
       true,
       "-lh5-"},
      {"RLE8 bitmap", &sample, "rle.bmp", Rle8Bitmap(200, 50).Bytes(), {}, {}, true, "-lh5-"},
      {"stored member", &sample, "noise.bmp", NoiseBitmap(160, 100).Bytes(), {}, {}, true, "-lh0-"},
      {"a large logo",
       &sample,
       "large.bmp",
       SmoothBitmap(640, 480).Bytes(),
       {"/f30"},
       {"--placement", "f30"},
       true,
       "-lh5-"},
      {"name with a blank",
       &sample,
       "my logo.bmp",
       bitmap,
       {"--", "bios.bin", "my logo.bmp"},
       {},
       true,
       "-lh5-"},
      // bioslogo says no: the image stays as it was in both.
      {"over the size limit",
       &sample,
       "noise.bmp",
       NoiseBitmap(320, 272).Bytes(),
       {},
       {},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> legacy_args = {"bios.bin", c.picture_name};
    // For "name with a blank" the names come after "--" in the options, so the usual two are
    // dropped here and not passed twice. The empty test comes first because most rows have no
    // options to index.
    if (!c.legacy_options.empty() && c.legacy_options[0] == "--") legacy_args.clear();
    legacy_args.insert(legacy_args.end(), c.legacy_options.begin(), c.legacy_options.end());
    std::vector<std::string> tool_args = {"insert", "bios.bin", c.picture_name};
    tool_args.insert(tool_args.end(), c.tool_options.begin(), c.tool_options.end());
    Peers p = RunBoth(*c.image, c.picture_name, c.picture, legacy_args, tool_args);

    EXPECT_EQ(SaysSuccessfully(p.legacy.out), c.succeeds) << p.legacy.out;
    EXPECT_EQ(p.tool.exit_code, c.succeeds ? 0 : 1) << p.tool.err;
    // Holds for refused pictures too, where both images must still be the original.
    EXPECT_TRUE(p.tool_image == p.legacy_image);
    EXPECT_EQ(p.tool.out, "");
    // Equal listings mean that biostool left no file which bioslogo does not leave.
    EXPECT_EQ(p.tool_entries, p.legacy_entries);
    if (c.succeeds) {
      EXPECT_EQ(p.tool.err, "");
      // Equality with bioslogo's image alone would also hold if neither program had changed
      // anything.
      EXPECT_FALSE(p.tool_image == *c.image);
      const json members = WalkJson(p.tool_image)["members"];
      // back() on an empty list is undefined, so this has to end the test and not just record a
      // failure.
      ASSERT_FALSE(members.empty());
      // The new logo is expected as the last member of the chain, also when it replaces an old
      // one.
      EXPECT_EQ(members.back()["method"], c.method);
      EXPECT_EQ(members.back()["name"], c.picture_name);
      EXPECT_EQ(members.back()["load_address"], "4000:0000");
    } else {
      // A refusal is explained in exactly one line on stderr.
      EXPECT_EQ(LinesOf(p.tool.err).size(), 1u) << p.tool.err;
      EXPECT_TRUE(p.tool_image == *c.image);
    }
  }
}

TEST(BiostoolClear, MakesTheImageThatBioslogoMakes) {
  // Supplies an image with a logo for the first round of the loop; the second round clears an
  // image that has none.
  Peers inserted = RunBoth(SampleImage(), "logo.bmp", SampleBitmap(), {"bios.bin", "logo.bmp"},
                           {"insert", "bios.bin", "logo.bmp"});
  ASSERT_EQ(inserted.tool.exit_code, 0);
  // as_const gives both pointers the type const Bytes*, without which the braced list has no
  // single element type. Taking the second address relies on SampleImage() returning a reference.
  for (const Bytes* image : {&std::as_const(inserted.tool_image), &SampleImage()}) {
    Peers p = RunBoth(*image, "", {}, {"bios.bin", "/c"}, {"clear", "bios.bin"});
    EXPECT_EQ(p.tool.exit_code, 0) << p.tool.err;
    EXPECT_EQ(p.tool.out, "");
    EXPECT_EQ(p.tool.err, "");
    EXPECT_TRUE(p.tool_image == p.legacy_image);
    // Clearing undoes an insertion to the last byte, and clearing an image without a logo changes
    // nothing.
    EXPECT_TRUE(p.tool_image == SampleImage());
    EXPECT_EQ(p.tool_entries, p.legacy_entries);
  }
}

TEST(BiostoolInsertAndClear, OutputLeavesTheImageAlone) {
  // The image that bioslogo changed in place is the expected content of the new file in the three
  // insert rows, and the input of the clear row.
  Peers legacy = RunBoth(SampleImage(), "logo.bmp", SampleBitmap(), {"bios.bin", "logo.bmp", "/a3"},
                         {"insert", "bios.bin", "logo.bmp", "--placement", "a3"});
  ASSERT_TRUE(SaysSuccessfully(legacy.legacy.out));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Relative to the scratch directory, and may lie in a subdirectory.
    std::string output;
    Bytes expected;
  };
  // The rows vary how the output is named: before the other arguments, joined with "=" so that a
  // name starting with a dash is not taken for an option, over an existing file with --force, and
  // in a directory with a blank in its name.
  const std::vector<Case> cases = {
      {"insert",
       {"insert", "bios.bin", "logo.bmp", "--output", "new.bin", "--placement", "a3"},
       "new.bin",
       legacy.legacy_image},
      {"insert, the option first",
       {"insert", "--output=-new.bin", "--placement", "a3", "bios.bin", "logo.bmp"},
       "-new.bin",
       legacy.legacy_image},
      {"insert over an old file",
       {"insert", "bios.bin", "logo.bmp", "--output", "old.bin", "--placement", "a3", "--force"},
       "old.bin",
       legacy.legacy_image},
      {"clear",
       {"clear", "with.bin", "--output", "out dir/clear.bin"},
       "out dir/clear.bin",
       SampleImage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "with.bin", legacy.legacy_image);
    WriteBytes(dir / "logo.bmp", SampleBitmap());
    // Something for the --force row to replace. It is there in the other rows too, so one list of
    // expected entries serves them all.
    WriteBytes(dir / "old.bin", {1, 2, 3});
    // The clear row writes into this directory, which has to exist beforehand.
    fs::create_directory(dir / "out dir");
    ProcessResult r = RunBiostool(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadBytes(dir / c.output) == c.expected);
    // Neither the image nor the picture may change when the result goes elsewhere; with.bin is the
    // clear row's input.
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
    EXPECT_TRUE(ReadBytes(dir / "with.bin") == legacy.legacy_image);
    EXPECT_TRUE(ReadBytes(dir / "logo.bmp") == SampleBitmap());
    std::vector<std::string> expected = {"bios.bin", "logo.bmp", "old.bin", "out dir", "with.bin"};
    // Only these two names are new at the top level: old.bin existed already and clear.bin lies
    // inside "out dir". The listing is in sorted order, where "-new.bin" comes first and "new.bin"
    // falls between logo.bmp and old.bin, hence the sort.
    if (c.output == "new.bin" || c.output == "-new.bin") {
      expected.push_back(c.output);
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(dir.Entries(), expected);
  }
}

// Another picture than an 8-bit bitmap is converted as `biostool convert --fit IMAGE
// --placement CODE` converts it, then inserted as bioslogo inserts that bitmap.
TEST(BiostoolInsert, ConvertsOtherPicturesAsConvertFitDoes) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  struct Case {
    const char* what;
    std::vector<std::string> source;  // ImageMagick's arguments
    std::string file;                 // FORMAT:name
    uint32_t room;                    // 0: the sample's own
    std::string code;
    std::string colours;  // insert's and convert's --colours, where it is given
  };
  const std::vector<std::string> gradient = {"-size", "400x300", "gradient:navy-gold"};
  const std::vector<std::string> photo = {"-seed", "7", "-size", "400x300", "plasma:fractal"};
  const std::vector<Case> cases = {
      {"PNG", gradient, "PNG24:in.png", 0, "f0", ""},
      {"PNG with the boot messages", gradient, "PNG24:in.png", 0, "a3", ""},
      {"JPEG in little room, in 256 colours", photo, "JPG:photo.jpg", 12000, "f41", "256"},
      {"24-bit bitmap in little room, in 32 colours", photo, "BMP3:deep.bmp", 9000, "a2", "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir source;
    const std::string name = c.file.substr(c.file.find(':') + 1);
    std::vector<std::string> args = c.source;
    args.push_back(c.file.substr(0, c.file.find(':') + 1) + (source / name).string());
    ASSERT_TRUE(RunImageMagick(args));
    const Bytes picture = ReadBytes(source / name);
    const Bytes image = c.room == 0 ? SampleImage() : WithRoom(SampleImage(), c.room);

    // By hand: convert --fit into a bitmap of the picture's name, then bioslogo.
    ScratchDir by_hand;
    WriteBytes(by_hand / "bios.bin", image);
    WriteBytes(by_hand / name, picture);
    const std::string bitmap = name.substr(0, name.rfind('.')) + ".bmp";
    fs::create_directory(by_hand / "conv");
    std::vector<std::string> convert_args = {"convert", name,       "conv/" + bitmap, "--quiet",
                                             "--fit",   "bios.bin", "--placement",    c.code};
    std::vector<std::string> insert_args = {"insert", "bios.bin", name, "--placement", c.code};
    if (!c.colours.empty()) {
      for (auto* each : {&convert_args, &insert_args}) {
        each->push_back("--colours");
        each->push_back(c.colours);
      }
    }
    ProcessResult converted = RunBiostool(convert_args, by_hand.path());
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    ProcessResult legacy =
        RunBioslogo({"bios.bin", "conv/" + bitmap, "/" + c.code}, by_hand.path());
    ASSERT_TRUE(SaysSuccessfully(legacy.out)) << legacy.out;

    ScratchDir tool_dir;
    WriteBytes(tool_dir / "bios.bin", image);
    WriteBytes(tool_dir / name, picture);
    ProcessResult r = RunBiostool(insert_args, tool_dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadBytes(tool_dir / "bios.bin") == ReadBytes(by_hand / "bios.bin"));
    EXPECT_TRUE(ReadBytes(tool_dir / name) == picture);
    EXPECT_EQ(tool_dir.Entries(), (std::vector<std::string>{"bios.bin", name}));
    const json members = WalkJson(ReadBytes(tool_dir / "bios.bin"))["members"];
    EXPECT_EQ(members.back()["name"], bitmap);
  }
}

TEST(BiostoolInsert, APictureOfWhichNotEvenASmallOneFitsNamesTheImageAndItsRoom) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  // Not even a small picture fits: the image is named, with its room and what the last try
  // (the smallest size in the fewest colours) needed; `--colours` can go lower where the
  // table can take fewer colours.
  ScratchDir source;
  ASSERT_TRUE(RunImageMagick({"-seed", "7", "-size", "200x150", "plasma:fractal",
                              "PNG24:" + (source / "photo.png").string()}));
  const std::string largest = " bytes; the largest logo this image takes is 359 bytes";
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{},
       "bios.bin: not even a small picture fits: the last try, in 16 colours, needs 1,086" +
           largest + "; `--colours` can go lower\n"},
      {{"--colours", "8"},
       "bios.bin: not even a small picture fits: the last try, in 8 colours, needs 814" + largest +
           "; `--colours` can go lower\n"},
      {{"--colours", "2"},
       "bios.bin: not even a small picture fits: the last try, in 2 colours, needs 395" + largest +
           "\n"},
      // Beside the boot messages a table takes 3 colours at least.
      {{"--colours", "3", "--placement", "a2"},
       "bios.bin: not even a small picture fits: the last try, in 3 colours, needs 445" + largest +
           "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", WithRoom(SampleImage(), 360));
    WriteBytes(dir / "photo.png", ReadBytes(source / "photo.png"));
    std::vector<std::string> args = {"insert", "bios.bin", "photo.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = RunBiostool(args, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == WithRoom(SampleImage(), 360));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "photo.png"}));
  }
}

// A photo into an image with room for about 1,750 bytes: 256 colours do not fit, fewer do;
// the image is the one that `convert --fit --colours N` and bioslogo make of it in the
// colours insert chose. `--colours` given searches that count alone.
TEST(BiostoolInsert, APhotoInLittleRoomGoesInWithFewerColours) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const Bytes image = WithRoom(SampleImage(), 1751);
  ScratchDir source;
  ASSERT_TRUE(RunImageMagick({"-seed", "7", "-size", "640x427", "plasma:fractal", "-blur", "0x2",
                              "JPG:" + (source / "photo.jpg").string()}));
  const Bytes photo = ReadBytes(source / "photo.jpg");
  struct Case {
    std::vector<std::string> options;
    bool fewer;   // the colours chosen are fewer than 256 and at least 16
    int colours;  // given: the table has at most this many
  };
  const Case cases[] = {{{}, true, 0}, {{"--colors", "8"}, false, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", image);
    WriteBytes(dir / "photo.jpg", photo);
    std::vector<std::string> args = {"insert", "bios.bin", "photo.jpg", "--placement", "a2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = RunBiostool(args, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ProcessResult info = RunBiostool({"info", "bios.bin", "--json"}, dir.path());
    const json facts = json::parse(info.out);
    const json picture = facts["picture"];
    ASSERT_TRUE(picture.is_object()) << info.out;
    const int colours = picture["colours"].get<int>();
    if (c.fewer) {
      EXPECT_LT(colours, 256);
      EXPECT_GE(colours, 9);
    } else {
      EXPECT_LE(colours, c.colours);
    }
    EXPECT_GE(picture["width"].get<int>(), 64);
    EXPECT_LT(facts["logo"]["packed_size"].get<int>(), 1751);

    // By hand, in the colours chosen (a table of fewer entries than asked, where the
    // picture has fewer, is made the same way from the count of the schedule).
    const int asked = c.colours != 0  ? c.colours
                      : colours <= 16 ? 16
                      : colours <= 32 ? 32
                      : colours <= 64 ? 64
                                      : 128;
    ScratchDir by_hand;
    WriteBytes(by_hand / "bios.bin", image);
    WriteBytes(by_hand / "photo.jpg", photo);
    ProcessResult converted =
        RunBiostool({"convert", "photo.jpg", "photo.bmp", "--quiet", "--fit", "bios.bin",
                     "--placement", "a2", "--colours", std::to_string(asked)},
                    by_hand.path());
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    ASSERT_TRUE(
        SaysSuccessfully(RunBioslogo({"bios.bin", "photo.bmp", "/a2"}, by_hand.path()).out));
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == ReadBytes(by_hand / "bios.bin"));
  }
}

// An 8-bit bitmap larger than the screen, and any 8-bit bitmap with --fit, is converted as
// `biostool convert --fit IMAGE` converts it; one that fits the screen goes in as it is.
TEST(BiostoolInsert, ConvertsEightBitBitmapsLargerThanTheScreenOrWithFit) {
  struct Case {
    const char* what;
    std::string name;
    Bytes bitmap;
    // Given to insert only; the reference made by hand has --fit in each row.
    std::vector<std::string> options;
    std::string code;
  };
  // The second row is one pixel wider than the 640 of the screen but only 2 high, so the width
  // alone must start the conversion. The third fits the screen, but this same bitmap is refused
  // for its size without --fit, as another test shows.
  const std::vector<Case> cases = {
      {"800 x 600", "big.bmp", SmoothBitmap(800, 600).Bytes(), {}, "f0"},
      {"641 x 2 with the boot messages", "wide.bmp", PlainBitmap(641, 2).Bytes(), {}, "a3"},
      {"--fit on one that fits", "small.bmp", NoiseBitmap(320, 272).Bytes(), {"--fit"}, "f1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir by_hand;
    WriteBytes(by_hand / "bios.bin", SampleImage());
    WriteBytes(by_hand / c.name, c.bitmap);
    fs::create_directory(by_hand / "conv");
    // The bitmap already ends in .bmp, so it keeps its name inside conv and the member name
    // matches that of the direct insertion.
    ProcessResult converted = RunBiostool({"convert", c.name, "conv/" + c.name, "--quiet", "--fit",
                                           "bios.bin", "--placement", c.code},
                                          by_hand.path());
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    ProcessResult legacy =
        RunBioslogo({"bios.bin", "conv/" + c.name, "/" + c.code}, by_hand.path());
    ASSERT_TRUE(SaysSuccessfully(legacy.out)) << legacy.out;

    ScratchDir dir;
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / c.name, c.bitmap);
    // The code is also passed where it is the default f0, so both ways surely use the same
    // placement.
    std::vector<std::string> args = {"insert", "bios.bin", c.name, "--placement", c.code};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = RunBiostool(args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == ReadBytes(by_hand / "bios.bin"));
    std::vector<std::string> entries = {"bios.bin", c.name};
    // The order depends on the name: big.bmp sorts before bios.bin, wide.bmp and small.bmp after
    // it.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(dir.Entries(), entries);
  }
}

// An 8-bit bitmap that fits the screen but whose member does not fit the room is refused,
// with the way to make it fit; the image stays as it was.
TEST(BiostoolInsert, ABitmapWhoseMemberDoesNotFitSaysHowToMakeItFit) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  // The bitmap is 54 bytes of headers, 1,024 of colour table and 320 x 272 = 87,040 pixels, 88,118
  // bytes in all. Noise does not get smaller by packing, so the member is stored at full length.
  WriteBytes(dir / "noise.bmp", NoiseBitmap(320, 272).Bytes());
  ProcessResult r = RunBiostool({"insert", "bios.bin", "noise.bmp"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // A stored member: 88,118 bytes of bitmap, its header of 27 bytes and the 9 of the name,
  // and the 0x00 that ends the chain.
  EXPECT_EQ(
      r.err,
      "bios.bin: the new logo needs 88,155 bytes; the largest logo this image takes is 84,735 "
      "bytes; `--fit` converts the picture to a size that fits\n");
  // A failed insertion must not leave a partly changed image.
  EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "noise.bmp"}));
}

// An info header that does not say what its layout is (its size field, or the number of
// planes) would go in and leave a logo that no reader of logos reads: biostool refuses it,
// and bioslogo puts it in as it always has.
TEST(BiostoolInsert, ABitmapWhoseInfoHeaderIsNotItsLayoutIsRefused) {
  const struct {
    uint32_t info_size;
    uint16_t planes;
  } cases[] = {{0xFFFFFF00, 1}, {12, 1}, {124, 1}, {40, 0}, {40, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "biSize " << c.info_size << ", planes " << c.planes);
    Bytes odd = SmoothBitmap(16, 8).Bytes();
    WriteLe32(odd.data() + 14, c.info_size);
    WriteLe16(odd.data() + 26, c.planes);
    Peers p = RunBoth(SampleImage(), "odd.bmp", odd, {"bios.bin", "odd.bmp"},
                      {"insert", "bios.bin", "odd.bmp"});
    EXPECT_EQ(p.tool.exit_code, 1);
    EXPECT_EQ(p.tool.out, "");
    EXPECT_EQ(p.tool.err, "odd.bmp: the bitmap file is damaged\n");
    EXPECT_TRUE(p.tool_image == SampleImage());
    EXPECT_EQ(p.tool_entries, (std::vector<std::string>{"bios.bin", "odd.bmp"}));
    EXPECT_TRUE(SaysSuccessfully(p.legacy.out)) << p.legacy.out;
  }
}

// A bitmap without the boot messages' colours and without a free entry loses its darkest
// colours to them with the a2 and a3 placements: the image is bioslogo's, and biostool says
// how many colours were merged. Entries 0 to 3 are dark reds (brightness 0, 1, 1 and 2), the
// others bright; one line of 256 pixels uses each entry once, so entries 1 to 3 merge into 0
// and take gray, black and white.
TEST(BiostoolInsert, SaysHowManyColoursTheBootMessagesTook) {
  std::vector<Rgb> table = {{8, 0, 0}, {16, 0, 0}, {24, 0, 0}, {32, 0, 0}};
  // 4 dark and 252 bright entries fill all 256 places. The green value i keeps the bright ones
  // different from each other.
  for (int i = 4; i < 256; ++i) table.push_back({200, static_cast<uint8_t>(i), 100});
  TestBitmap dark;
  dark.Colours(table).Picture(256, 1, [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x); });
  // Three of the four dark entries give up their places; the first one stays and takes over their
  // pixels.
  const std::string merged =
      "dark.bmp: 3 colours were merged to make room for the boot messages' black, white and "
      "gray; `--fit` keeps them apart\n";
  struct Case {
    const char* code;
    std::string err;
  };
  // f0 does not make room for the boot messages, so nothing is merged and nothing may be said.
  for (const Case& c : {Case{"a2", merged}, Case{"a3", merged}, Case{"f0", ""}}) {
    SCOPED_TRACE(c.code);
    Peers p = RunBoth(SampleImage(), "dark.bmp", dark.Bytes(),
                      {"bios.bin", "dark.bmp", "/" + std::string(c.code)},
                      {"insert", "bios.bin", "dark.bmp", "--placement", c.code});
    ASSERT_TRUE(SaysSuccessfully(p.legacy.out)) << p.legacy.out;
    // Merged colours are only a notice on stderr; the insertion still counts as a success.
    EXPECT_EQ(p.tool.exit_code, 0) << p.tool.err;
    EXPECT_EQ(p.tool.out, "");
    EXPECT_EQ(p.tool.err, c.err);
    EXPECT_TRUE(p.tool_image == p.legacy_image);
  }
}

}  // namespace
}  // namespace bioslogo::testing
