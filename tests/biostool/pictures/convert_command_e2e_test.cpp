// SPDX-License-Identifier: GPL-3.0-or-later
// `biostool convert` end to end as a command: broken pictures, usage errors, help, quiet and
// --force, outputs that cannot be made, the fit into an image, the kinds of output, and the
// screen of the placement, through the real binary in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include <nlohmann/json.hpp>

#include "biostool/pictures/convert_e2e_test_support.h"
#include "convert/decode.h"
#include "core/byte_order.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing {
namespace {

using namespace convert_e2e;  // NOLINT(google-build-using-namespace)

// One input that cannot be converted. The label becomes the end of the test's name, and the
// message is compared in full, without the file name before it and the line end after it.
struct BrokenCase {
  const char* label;
  std::string name;
  std::string message;  // after "NAME: "
};

// A file of a kind the decoder does not read: the words name the kinds it reads.
const std::string kForeignKind =
    "the file is not a picture of a kind that is read (JPEG, PNG, WebP, GIF, TIFF, HEIF, AVIF or "
    "BMP)";

class ConvertBrokenE2eTest : public ::testing::TestWithParam<BrokenCase> {};

// Each case makes all the broken files in its own directory and converts the one it names.
// "missing.png" is the name that is never made.
TEST_P(ConvertBrokenE2eTest, FailsWithAMessageAndLeavesNoFile) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const BrokenCase& c = GetParam();
  ScratchDir dir;
  Make(dir, {"-size", "300x200", "plasma:", "-quality", "95"}, "JPEG:whole.jpg");
  Make(dir, {"-size", "30x20", "xc:red", "-type", "Palette", "-compress", "None"}, "BMP3:ok.bmp");
  const std::vector<uint8_t> jpeg = ReadBytes(dir / "whole.jpg");
  // Half of the file keeps the JPEG's beginning, so the kind is still recognised and the error is
  // about the early end, not about a foreign kind.
  WriteBytes(dir / "truncated.jpg",
             std::vector<uint8_t>(jpeg.begin(),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
  WriteBytes(dir / "notes.txt", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>";
  WriteBytes(dir / "drawing.svg", std::vector<uint8_t>(svg.begin(), svg.end()));
  // The cut bitmap also keeps its first bytes, so it is reported as a picture that ends too soon
  // and not as an unknown kind.
  std::vector<uint8_t> bmp = ReadBytes(dir / "ok.bmp");
  bmp.resize(70);  // the headers and part of the colour table
  WriteBytes(dir / "damaged.bmp", bmp);
  std::vector<uint8_t> giant = ReadBytes(dir / "ok.bmp");
  // Offsets 18 and 22 of a bitmap hold the width and the height, little-endian. 20,000 x 20,000 is
  // 400,000,000 pixels, four times the limit, while the file keeps its few pixels. The expected
  // message is about the size, so that check has to come before the lack of pixel data is noticed.
  core::WriteLe32(&giant[18], 20000);
  core::WriteLe32(&giant[22], 20000);
  WriteBytes(dir / "giant.bmp", giant);
  // The list is taken once all inputs are written, so comparing with it later catches an output, a
  // preview or a temporary file left behind.
  const std::vector<std::string> before = dir.Entries();

  // Both an output and a preview are asked for, so the test covers the two files that a failure
  // must not leave.
  ProcessResult r = Convert(dir, {c.name, "out.bmp", "--preview", "out.png"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.name + ": " + c.message + "\n");
  EXPECT_EQ(dir.Entries(), before);
}

// Plain text and SVG share one message, since an SVG drawing is text to a decoder of the listed
// kinds. The lambda names each test by its label, so labels must be unique and made of characters
// that googletest accepts in a name.
INSTANTIATE_TEST_SUITE_P(
    Broken, ConvertBrokenE2eTest,
    ::testing::Values(BrokenCase{"truncated_jpeg", "truncated.jpg",
                                 "the picture cannot be read: the file ends before the "
                                 "picture"},
                      BrokenCase{"text", "notes.txt", kForeignKind},
                      BrokenCase{"svg", "drawing.svg", kForeignKind},
                      BrokenCase{"damaged_bmp", "damaged.bmp",
                                 "the picture cannot be read: the file ends before the picture"},
                      BrokenCase{
                          "giant_bmp", "giant.bmp",
                          "the picture is too large (400,000,000 pixels, at most 100,000,000)"},
                      BrokenCase{"missing", "missing.png",
                                 "the file cannot be opened (No such file or directory)"}),
    [](const ::testing::TestParamInfo<BrokenCase>& test_case) { return test_case.param.label; });

// One command line that is refused before any work is done. The fixed words around the message are
// added by the test, so a case holds just the part that differs.
struct UsageCase {
  const char* label;
  std::vector<std::string> args;
  const char* what;  // the first line's words after "biostool convert: "
};

class ConvertUsageE2eTest : public ::testing::TestWithParam<UsageCase> {};

// Every usage error is one line in the tool's own words naming the option and what it takes,
// then where to read more; nothing is written.
TEST_P(ConvertUsageE2eTest, EndsWithExitCode2) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  // The input is a good picture, so the cases that name it fail because of their arguments and not
  // because of the file.
  Make(dir, {"-size", "30x20", "xc:red"}, "PNG:in.png");
  ProcessResult r = Convert(dir, GetParam().args);
  // Exit code 2 stands for a wrong command line; a conversion that fails on its files ends with 1.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("biostool convert: ") + GetParam().what +
                       "\nTry 'biostool convert --help'.\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.png"}));
}

// The numeric cases stand just outside the limits: 1 and 257 for a table of 2 to 256, 641 and 481
// for a screen of 640 x 480. "--colors" is a second spelling of "--colours": messages name the
// option as "--colours", and one of each counts as given twice. The a3 placement brings the boot
// messages by itself, so it refuses 2 colours just as --messages does. A name that is nothing but
// ".bmp" does not count as having the ending.
INSTANTIATE_TEST_SUITE_P(
    Usage, ConvertUsageE2eTest,
    ::testing::Values(
        UsageCase{"nothing", {}, "INPUT is missing; convert takes INPUT OUTPUT"},
        UsageCase{"no_output", {"in.png"}, "OUTPUT is missing; convert takes INPUT OUTPUT"},
        UsageCase{"three_names",
                  {"in.png", "a.bmp", "b.bmp"},
                  "b.bmp is one argument too many; convert takes INPUT OUTPUT"},
        UsageCase{"colours_1",
                  {"in.png", "o.bmp", "--colours", "1"},
                  "--colours: 1 is not a number of colours; the table takes 2 to 256"},
        UsageCase{"colours_257",
                  {"in.png", "o.bmp", "--colours", "257"},
                  "--colours: 257 is not a number of colours; the table takes 2 to 256"},
        UsageCase{"colours_word",
                  {"in.png", "o.bmp", "--colors", "many"},
                  "--colours: many is not a number of colours; the table takes 2 to 256"},
        UsageCase{"colours_missing",
                  {"in.png", "o.bmp", "--colours"},
                  "--colours takes a number of colours from 2 to 256"},
        UsageCase{"size_wide",
                  {"in.png", "o.bmp", "--size", "641x480"},
                  "--size: 641x480 is larger than 640 x 480; a size is WxH, at most 640x480"},
        UsageCase{"size_high",
                  {"in.png", "o.bmp", "--size", "640x481"},
                  "--size: 640x481 is larger than 640 x 480; a size is WxH, at most 640x480"},
        UsageCase{"size_screen",
                  {"in.png", "o.bmp", "--size", "800x600"},
                  "--size: 800x600 is larger than 640 x 480; a size is WxH, at most 640x480"},
        UsageCase{"size_zero",
                  {"in.png", "o.bmp", "--size", "0x10"},
                  "--size: 0x10 is not a size; a size is WxH, at most 640x480"},
        UsageCase{"size_word",
                  {"in.png", "o.bmp", "--size", "big"},
                  "--size: big is not a size; a size is WxH, at most 640x480"},
        UsageCase{"size_missing",
                  {"in.png", "o.bmp", "--size"},
                  "--size takes a size WxH, at most 640x480"},
        UsageCase{"placement_f5",
                  {"in.png", "o.bmp", "--placement", "f5"},
                  "--placement: f5 is not a placement code of convert; the codes are f0-f4, "
                  "f00-f41, a2, a3"},
        UsageCase{"placement_a",
                  {"in.png", "o.bmp", "--placement", "a4"},
                  "--placement: a4 is not a placement code of convert; the codes are f0-f4, "
                  "f00-f41, a2, a3"},
        UsageCase{"placement_missing",
                  {"in.png", "o.bmp", "--placement"},
                  "--placement takes a placement code (f0-f4, f00-f41, a2, a3)"},
        UsageCase{"unknown_option",
                  {"in.png", "o.bmp", "--sharpen"},
                  "--sharpen is not an option of convert"},
        UsageCase{"misspelt_option",
                  {"in.png", "o.bmp", "--colour", "16"},
                  "--colour is not an option of convert; did you mean --colours?"},
        UsageCase{"short_option",
                  {"in.png", "o.bmp", "-q"},
                  "-q is not an option of convert; did you mean --quiet?"},
        UsageCase{"flag_with_value", {"in.png", "o.bmp", "--gray=yes"}, "--gray takes no value"},
        UsageCase{"given_twice",
                  {"in.png", "o.bmp", "--colours", "16", "--colors", "8"},
                  "--colours is given twice; it is taken once"},
        UsageCase{"messages_2",
                  {"in.png", "o.bmp", "--messages", "--colours", "2"},
                  "--colours: the boot messages (--messages, a2, a3) need 3 colours or more"},
        UsageCase{"a3_2",
                  {"in.png", "o.bmp", "--placement", "a3", "--colours", "2"},
                  "--colours: the boot messages (--messages, a2, a3) need 3 colours or more"},
        UsageCase{"fit_without_image", {"in.png", "o.bmp", "--fit"}, "--fit takes a BIOS image"},
        UsageCase{"preview_without_name",
                  {"in.png", "o.bmp", "--preview"},
                  "--preview takes a file name for the PNG picture of the screen"},
        UsageCase{"output_txt",
                  {"in.png", "o.txt"},
                  "OUTPUT: o.txt does not end in .bmp (an 8-bit bitmap) or .png (an 8-bit "
                  "paletted PNG)"},
        UsageCase{"output_no_ending",
                  {"in.png", "logo"},
                  "OUTPUT: logo does not end in .bmp (an 8-bit bitmap) or .png (an 8-bit "
                  "paletted PNG)"},
        UsageCase{"output_only_ending",
                  {"in.png", ".bmp"},
                  "OUTPUT: .bmp does not end in .bmp (an 8-bit bitmap) or .png (an 8-bit "
                  "paletted PNG)"},
        UsageCase{"preview_txt",
                  {"in.png", "o.bmp", "--preview", "notes.txt"},
                  "--preview: notes.txt does not end in .png"},
        UsageCase{"preview_bmp",
                  {"in.png", "o.bmp", "--preview", "s.bmp"},
                  "--preview: s.bmp does not end in .png"}),
    [](const ::testing::TestParamInfo<UsageCase>& test_case) { return test_case.param.label; });

TEST(ConvertE2eTest, HelpListsTheOptions) {
  ScratchDir dir;
  ProcessResult r = Convert(dir, {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // Each option is looked up together with its value's name, so help that showed "--size" without
  // "WxH" would fail here.
  for (const char* option :
       {"--size WxH", "--colours,--colors N", "--no-dither", "--gray", "--messages", "--fit IMAGE",
        "--placement CODE", "--preview FILE", "--quiet"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  // The help shows plain metavariables and none of the parser's words.
  for (const char* parser_word : {"TEXT", "INT", "REQUIRED", "Positionals", "Print this help"}) {
    // This is a plain substring search in capitals, so help text with a word such as "PRINT" or
    // "CONTEXT" would fail it too.
    EXPECT_EQ(r.out.find(parser_word), std::string::npos) << parser_word;
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ConvertE2eTest, QuietPrintsNothingAndAnOldOutputIsReplacedWithForce) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, {"-size", "30x20", "xc:red"}, "PNG:in.png");
  // Three bytes stand in for an earlier output. The size check below would see them if the file
  // were kept.
  WriteBytes(dir / "out.bmp", {'o', 'l', 'd'});
  ProcessResult r = Convert(dir, {"in.png", "out.bmp", "--quiet", "--force"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Two entries, black and red, and rows of 32 bytes.
  EXPECT_EQ(ReadBytes(dir / "out.bmp").size(), 54u + 2 * 4 + 32 * 20);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.png", "out.bmp"}));
}

TEST(ConvertE2eTest, AnOutputThatCannotBeMadeFails) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, {"-size", "30x20", "xc:red"}, "PNG:in.png");
  // The directory "nowhere" does not exist. The message speaks of a file beside the output because
  // the attempt fails at creating that one, and the listing below shows that the directory is not
  // made either.
  ProcessResult r = Convert(dir, {"in.png", "nowhere/out.bmp"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "nowhere/out.bmp: cannot create a file beside it (No such file or directory)\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.png"}));
}

// The sample image with its room cut to `room` bytes: the free space from the end of the
// chain is ended by other bytes there.
std::vector<uint8_t> SampleWithRoom(const ScratchDir& dir, uint32_t room) {
  ProcessOptions o;
  o.cwd = dir.path();
  // The check is an EXPECT because googletest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(RunProcess(BiostoolBinary(), {"sample", "s.bin", "s.bmp"}, o).exit_code, 0);
  const ProcessResult info = RunProcess(BiostoolBinary(), {"info", "s.bin", "--json"}, o);
  std::vector<uint8_t> image = ReadBytes(dir / "s.bin");
  // Both sample files are removed again so that a caller's directory listing holds just the files
  // it made itself.
  std::filesystem::remove(dir / "s.bin");
  std::filesystem::remove(dir / "s.bmp");
  // The tool itself reports where a new logo would start, so the cut below follows the sample's
  // layout without a fixed offset.
  const size_t start = nlohmann::json::parse(info.out).at("new_logo_offset").get<size_t>();
  // One zero byte at start + room ends the free space: a room of 400 leaves the bytes from start
  // to start + 399. A room that reaches past the end of the image changes nothing.
  if (start + room < image.size()) image[start + room] = 0x00;
  return image;
}

// With --fit the picture takes the largest size whose logo member the image has room for;
// the bitmap then goes in, and where not even a small one fits, the largest logo member the
// image takes is named and no file is written.
TEST(ConvertE2eTest, FitTakesTheRoomOfTheImage) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  // The flags say what to expect: without fits the other size flag is not looked at, and plain
  // chooses the source picture.
  struct Case {
    const char* name;
    uint32_t room;  // 0: the sample's own
    const char* placement;
    bool fits;
    bool full_size;  // the picture keeps its 640 x 480
    bool plain;      // a picture that packs well, not a photo
  };
  // The first two cases have the same room and differ in the picture alone, so the second shrinks
  // because of how poorly it packs. The next two shrink for lack of room, one of them with the
  // boot messages of a3.
  const Case cases[] = {
      {"ample room", 0, "f0", true, true, true},
      {"a photo over the member limit", 0, "f0", true, false, false},
      {"little room", 12000, "f0", true, false, false},
      {"little room, with the boot messages", 12000, "a3", true, false, false},
      {"no room for any picture", 400, "f0", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.plain) {
      Make(dir, {"-size", "800x600", "gradient:navy-gold"}, "PNG24:in.png");
    } else {  // a photo-like picture that packs poorly
      // The fixed seed makes the random picture the same from run to run, so the size that fits
      // does not change by chance.
      Make(dir, {"-seed", "7", "-size", "800x600", "plasma:fractal"}, "PNG24:in.png");
    }
    // A room of 0 becomes 1 << 30, about a thousand million bytes, which lies past the end of the
    // image and leaves it uncut.
    std::vector<uint8_t> image = SampleWithRoom(dir, c.room == 0 ? 1u << 30 : c.room);
    WriteBytes(dir / "bios.bin", image);
    ProcessResult r =
        Convert(dir, {"in.png", "out.bmp", "--fit", "bios.bin", "--placement", c.placement});
    if (!c.fits) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      // The reason between these two parts is left open; the file name and the largest size are
      // pinned. With 400 bytes of room the logo may take 399.
      EXPECT_NE(r.err.find("bios.bin: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("; the largest logo this image takes is 399 bytes\n"), std::string::npos)
          << r.err;
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "in.png"}));
      // There is no bitmap to measure or insert after a refusal, so the rest of the loop is left
      // out.
      continue;
    }
    // A fatal check, because the lines below index into the bitmap, which would be empty if the
    // conversion had failed.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<uint8_t> bmp = ReadBytes(dir / "out.bmp");
    const uint32_t width = core::ReadLe32(&bmp[18]);
    const uint32_t height = core::ReadLe32(&bmp[22]);
    if (c.full_size) {
      EXPECT_EQ(width, 640u);
      EXPECT_EQ(height, 480u);
    } else {
      // The exact size depends on the packing, so the test gives bounds: smaller than the screen,
      // yet at least 64 wide. The ratio may stray by 0.05 from 4:3 because sides are whole pixels;
      // 101 x 75, for instance, gives 1.347.
      EXPECT_LT(width, 640u);
      EXPECT_GE(width, 64u);
      EXPECT_NEAR(static_cast<double>(width) / height, 4.0 / 3.0, 0.05);
    }
    // The bitmap goes into the image as the insertion makes it.
    ProcessOptions o;
    o.cwd = dir.path();
    // The insertion proves the fit: the bitmap has to go into the same image with the same
    // placement code. The comparison after it shows that the image really changed, since the
    // variable still holds the bytes from before.
    ProcessResult inserted = RunProcess(
        BiostoolBinary(), {"insert", "bios.bin", "out.bmp", "--placement", c.placement}, o);
    EXPECT_EQ(inserted.exit_code, 0) << inserted.err;
    EXPECT_NE(ReadBytes(dir / "bios.bin"), image);
  }
}

// An image that is not a BIOS image cannot be fitted into.
TEST(ConvertE2eTest, FitIntoWhatIsNotAnImageFails) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, {"-size", "30x20", "xc:red"}, "PNG:in.png");
  // 4096 zero bytes make a file that can be read but holds no BIOS structure, so the error comes
  // from its content and not from opening it.
  WriteBytes(dir / "bios.bin", std::vector<uint8_t>(4096, 0x00));
  ProcessResult r = Convert(dir, {"in.png", "out.bmp", "--fit", "bios.bin"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // message begins with the file name.
  EXPECT_EQ(r.err.rfind("bios.bin: ", 0), 0u) << r.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "in.png"}));
  // The second run names a file that does not exist, where the error is the system's and can be
  // compared in full.
  r = Convert(dir, {"in.png", "out.bmp", "--fit", "none.bin"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "none.bin: the file cannot be opened (No such file or directory)\n");
}

// OUTPUT's ending chooses the file: an 8-bit bitmap for .bmp, a paletted PNG of the same
// table and pixels for .png (as `get` writes a logo); the usage error names both.
TEST(ConvertE2eTest, TheEndingOfTheOutputChoosesItsKind) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, QuadrantsSource(40, 30), "PNG24:in.png");
  ASSERT_EQ(Convert(dir, {"in.png", "logo.bmp", "--quiet"}).exit_code, 0);
  // The ending is in capitals on purpose: its case does not matter, and the name is kept as given.
  // Without --quiet this run also prints the summary line checked below.
  ProcessResult r = Convert(dir, {"in.png", "logo.PNG"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<uint8_t> png = ReadBytes(dir / "logo.PNG");
  EXPECT_EQ(r.out, "logo.PNG: 40 x 30, 4 colours, " + std::to_string(png.size()) + " bytes\n");
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The signature is 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4),
  // together 33. The colour type is the tenth data byte, at 8 + 8 + 9 = 25.
  ASSERT_GT(png.size(), 33u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  EXPECT_EQ(png[25], 3) << "colour type: paletted";
  // The same picture as the bitmap, pixel for pixel; the same table.
  const std::vector<uint8_t> bmp = ReadBytes(dir / "logo.bmp");
  // Decoding to RGBA compares what the two files show. It would not notice table entries in
  // another order, which is why the palette is compared by itself afterwards.
  core::Result<convert::RgbaPicture> from_png = convert::DecodePicture(png, {});
  core::Result<convert::RgbaPicture> from_bmp = convert::DecodePicture(bmp, {});
  ASSERT_TRUE(from_png && from_bmp);
  EXPECT_EQ(from_png->rgba, from_bmp->rgba);
  const std::string text(png.begin(), png.end());
  // A PNG chunk is its length, its type and its data. From the position of the type, the length is
  // the 4 bytes before it and the data starts 4 bytes after.
  const size_t plte = text.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  const std::vector<PixelRgb> table = BitmapTable(bmp);
  const uint8_t* length = &png[plte - 4];
  // The length is big-endian and counts bytes, three for each colour: a table of 4 entries would
  // give 0, 0, 0, 12.
  ASSERT_EQ(size_t{length[0]} << 24 | size_t{length[1]} << 16 | size_t{length[2]} << 8 | length[3],
            3 * table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    // Entry 2, for example, starts at plte + 4 + 6.
    const uint8_t* e = &png[plte + 4 + 3 * i];
    EXPECT_EQ(std::tie(e[0], e[1], e[2]), std::make_tuple(table[i].r, table[i].g, table[i].b));
  }

  r = Convert(dir, {"in.png", "logo.jpg"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "biostool convert: OUTPUT: logo.jpg does not end in .bmp (an 8-bit bitmap) or .png "
            "(an 8-bit paletted PNG)\nTry 'biostool convert --help'.\n");
  r = Convert(dir, {"in.png", "o.bmp", "--preview", "notes.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "biostool convert: --preview: notes.txt does not end in .png\nTry 'biostool convert "
            "--help'.\n");
  // The expected order is by byte value, which puts "logo.PNG" before "logo.bmp". The two refused
  // runs add nothing to it.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.png", "logo.PNG", "logo.bmp"}));
}

// A picture without black still has black as entry 0 of its full table, and the screen
// around the logo is black.
TEST(ConvertE2eTest, TheScreenAroundTheLogoIsBlack) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, {"-size", "200x100", "gradient:rgb(255,140,0)-rgb(255,100,200)"}, "PNG24:in.png");
  ProcessResult r = Convert(dir, {"in.png", "out.bmp", "--quiet", "--preview", "screen.png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<PixelRgb> table = BitmapTable(ReadBytes(dir / "out.bmp"));
  // The gradient has many shades, so the table is well filled and black at entry 0 is not just a
  // leftover place.
  ASSERT_GT(table.size(), 64u);
  EXPECT_EQ(std::tie(table[0].r, table[0].g, table[0].b), std::make_tuple(0, 0, 0));
  core::Result<convert::RgbaPicture> screen =
      convert::DecodePicture(ReadBytes(dir / "screen.png"), {});
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->width, 640u);
  // The 200 x 100 logo is centred: columns 220 to 419 and rows 190 to 289. Besides the corners of
  // the screen, the points lie one pixel outside each edge, so a logo shifted by one pixel would
  // be noticed.
  for (const auto& [x, y] : {std::pair{0u, 0u},
                             {639u, 0u},
                             {0u, 479u},
                             {639u, 479u},
                             {219u, 240u},
                             {420u, 240u},
                             {320u, 189u},
                             {320u, 290u}}) {
    const PixelRgb p = PixelAt(*screen, x, y);
    EXPECT_EQ(std::tie(p.r, p.g, p.b), std::make_tuple(0, 0, 0)) << x << "," << y;
  }
  // Red is 255 along the whole gradient and shows as 255 / 4 * 4 = 252. Green and blue change from
  // row to row, so they are not checked.
  const PixelRgb inside = PixelAt(*screen, 320, 240);
  EXPECT_EQ(inside.r, 252);
}

// The preview is the screen of the placement: the picture where the code puts it, black
// around it, the label for the codes that show it.
TEST(ConvertE2eTest, PreviewDrawsTheScreenOfThePlacement) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  struct Case {
    const char* code;
    bool messages;
    uint32_t left, top;  // of the 64 x 48 picture
    bool label;          // drawn in white: the table has it
  };
  // The positions follow from 640 - 64 = 576 and 480 - 48 = 432: f0 is centred at half of each,
  // 288 and 216, a3 is at the lower right, f41 at the lower left and f2 at the upper right.
  for (const Case& c : {Case{"f0", false, 288, 216, false}, Case{"a3", false, 576, 432, false},
                        Case{"f41", true, 0, 432, true}, Case{"f2", false, 576, 0, false}}) {
    ScratchDir dir;
    Make(dir, {"-size", "64x48", "xc:rgb(200,30,30)"}, "PNG:in.png");
    std::vector<std::string> args = {"in.png", "out.bmp",   "--placement",
                                     c.code,   "--preview", "screen.png"};
    // The search for the label below looks for bright pixels, so the case that shows it asks for
    // the message colours to have white in the table.
    if (c.messages) args.push_back("--messages");
    ProcessResult r = Convert(dir, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.png", "out.bmp", "screen.png"}));
    core::Result<convert::RgbaPicture> screen =
        convert::DecodePicture(ReadBytes(dir / "screen.png"), {});
    ASSERT_TRUE(screen) << c.code;
    ASSERT_EQ(screen->width, 640u);
    ASSERT_EQ(screen->height, 480u);
    // The screen shows 6-bit colours: 200 / 4 * 4 = 200, 30 / 4 * 4 = 28.
    const PixelRgb inside = PixelAt(*screen, c.left + 32, c.top + 24);
    EXPECT_EQ(std::tie(inside.r, inside.g, inside.b), std::make_tuple(200, 28, 28)) << c.code;
    // The corner is chosen on the side away from the picture: (639, 0) for f41 at the lower left,
    // (0, 0) for a3 at the lower right.
    const PixelRgb corner = PixelAt(*screen, c.left < 320 ? 639 : 0, c.top < 240 ? 479 : 0);
    EXPECT_EQ(std::tie(corner.r, corner.g, corner.b), std::make_tuple(0, 0, 0)) << c.code;
    // "Booting Progress" stands at text row 22, columns 42 to 57.
    bool lit = false;
    for (uint32_t y = 22 * 18; y < 22 * 18 + 16; ++y) {
      for (uint32_t x = 42 * 8; x < 58 * 8; ++x) lit = lit || PixelAt(*screen, x, y).r > 128;
    }
    EXPECT_EQ(lit, c.label) << c.code;
  }
}

}  // namespace
}  // namespace bioslogo::testing
