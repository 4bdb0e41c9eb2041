// SPDX-License-Identifier: GPL-3.0-or-later
// biostool info and walk --json end to end: the JSON, read by a JSON parser, tells the facts of the
// image with stable keys and integer numbers, and info tells them in words too.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "biostool/biostool_get_info_test_support.h"
#include "support/biostool_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

using nlohmann::json;
using namespace get_info_test;  // NOLINT(google-build-using-namespace)

// `args` must name the image bios.bin, the name it gets in the scratch folder. The run must exit
// 0, leave standard error empty and end its output with a newline. Those checks don't stop the
// test, so parsing is tried even after one fails; output that isn't JSON then makes json::parse
// throw, which fails the test too.
json RunJson(const std::vector<std::string>& args, const Bytes& image) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", image);
  ProcessResult r = RunBiostool(args, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The emptiness test comes first because back() on an empty string is undefined.
  EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n');
  return json::parse(r.out);
}

// Every number of the object, however deep, is an integer.
void ExpectIntegers(const json& j) {
  // The parser types a number by how it is written: 2000 is an integer, while 2000.0 or 2e3
  // becomes a float and fails here. Signed and unsigned integers both pass.
  if (j.is_number()) {
    EXPECT_TRUE(j.is_number_integer()) << j;
  }
  if (j.is_structured()) {
    // Iterating an object gives its values, so objects and arrays take the same path down, and an
    // empty one passes.
    for (const json& child : j) ExpectIntegers(child);
  }
}

// Walks with iterators because a range-for over a json object gives the values without their keys.
// The result is a set, so comparisons ignore the order in which the tool writes the keys.
std::set<std::string> KeysOf(const json& object) {
  std::set<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
  return keys;
}

// The keys of info's top-level object, the same for an image with a logo, without one, or with one
// that blocks a new one: a fact that doesn't apply is null, and its key stays. The tests compare
// for equality, so a key added to or dropped from the tool's output must change here too.
const std::set<std::string> kInfoKeys = {"file",
                                         "image_size",
                                         "has_logo",
                                         "logo",
                                         "picture",
                                         "room",
                                         "new_logo_offset",
                                         "new_logo_offset_hex",
                                         "member_limit",
                                         "resynced",
                                         "can_take_logo",
                                         "problem",
                                         "problem_text",
                                         "problem_message",
                                         "free_space",
                                         "largest_member",
                                         "room_message",
                                         "sum8",
                                         "bios_shows_bitmap_logo"};
// The keys of one entry in walk's member list. The logo object of info has these and member_length
// besides, which the logo test adds to its own copy.
const std::set<std::string> kMemberKeys = {
    "offset",       "offset_hex",  "method",       "packed_size", "original_size",
    "load_segment", "load_offset", "load_address", "name",        "is_logo"};

TEST(BiostoolInfo, TellsAnImageWithoutALogoAsJson) {
  const Bytes& sample = SampleImage();
  const uint32_t chain_end = ChainEnd(sample);
  // The scan for the end of the free space has no bound of its own; it relies on the sample having
  // other bytes behind the 0xFF run. From 44,886 it stops at 253,952, which leaves 209,066 bytes
  // of room and 8,192 bytes behind them.
  uint32_t free_end = chain_end;
  while (sample[free_end] == 0xFF) ++free_end;
  const uint32_t room = free_end - chain_end;

  // Without a logo.
  json none = RunJson({"info", "--json", "bios.bin"}, sample);
  ExpectIntegers(none);
  EXPECT_EQ(KeysOf(none), kInfoKeys);
  EXPECT_EQ(none["file"], "bios.bin");
  EXPECT_EQ(none["image_size"], sample.size());
  EXPECT_EQ(none["has_logo"], false);
  EXPECT_TRUE(none["logo"].is_null());
  EXPECT_TRUE(none["picture"].is_null());
  EXPECT_EQ(none["new_logo_offset"], chain_end);
  EXPECT_EQ(none["room"], room);
  EXPECT_EQ(none["member_limit"], 84736);
  // The free space and the largest member under their own names: a member must be shorter
  // than the size limit.
  EXPECT_EQ(none["free_space"], room);
  // The room of 209,066 bytes is above the size limit here, so the limit decides: 84,736 - 1. The
  // image with little room covers the other case, where the room decides.
  EXPECT_EQ(none["largest_member"], 84735);
  EXPECT_EQ(none["room_message"], "the largest logo this image takes is 84,735 bytes");
  EXPECT_EQ(none["can_take_logo"], true);
  EXPECT_TRUE(none["problem"].is_null());
  // The sample's 8-bit sum, added up once outside this system; its system module holds the
  // code that shows bitmap logos.
  EXPECT_EQ(none["sum8"], 32);
  EXPECT_EQ(none["bios_shows_bitmap_logo"], true);
}

TEST(BiostoolInfo, TellsTheLogoAndItsPictureAsJson) {
  const Bytes& sample = SampleImage();
  const uint32_t chain_end = ChainEnd(sample);
  uint32_t free_end = chain_end;
  while (sample[free_end] == 0xFF) ++free_end;
  // Measured on the image before the logo goes in, so that the room told for the image with the
  // logo can be held against it below.
  const uint32_t room = free_end - chain_end;

  // With a logo: its member and picture; the room counts the old logo as erased.
  const Bytes with_logo = Inserted(sample, SampleBitmap(), {"--placement", "a3"});
  // --json stands behind the file name here and before it in the test above, so both orders are
  // covered.
  json logo = RunJson({"info", "bios.bin", "--json"}, with_logo);
  ExpectIntegers(logo);
  EXPECT_EQ(KeysOf(logo), kInfoKeys);
  EXPECT_EQ(logo["has_logo"], true);
  // An assertion that stops the test, since the checks below look up keys inside this object.
  ASSERT_TRUE(logo["logo"].is_object());
  std::set<std::string> logo_keys = kMemberKeys;
  logo_keys.insert("member_length");
  EXPECT_EQ(KeysOf(logo["logo"]), logo_keys);
  // The inserted member starts where the chain of the sample ended, so chain_end also locates its
  // header in with_logo.
  EXPECT_EQ(logo["logo"]["offset"], chain_end);
  EXPECT_EQ(logo["logo"]["method"], "-lh5-");
  // The sizes are read from the member's own header, packed at byte 7 and original at byte 11,
  // both little-endian. For this logo they are 3,668 and 39,478; the latter is 54 bytes of bitmap
  // headers, 256 palette entries of 4 bytes and 320 x 120 pixels.
  EXPECT_EQ(logo["logo"]["packed_size"], Le32(with_logo, chain_end + 7));
  EXPECT_EQ(logo["logo"]["original_size"], Le32(with_logo, chain_end + 11));
  EXPECT_EQ(logo["logo"]["name"], "logo.bmp");
  EXPECT_EQ(logo["logo"]["load_address"], "4000:0000");
  EXPECT_EQ(logo["logo"]["is_logo"], true);
  // Bytes 18 and 22 of a BMP file hold the width and height, so the expected numbers come from the
  // bitmap that went in.
  EXPECT_EQ(logo["picture"]["width"], Le32(SampleBitmap(), 18));
  EXPECT_EQ(logo["picture"]["height"], Le32(SampleBitmap(), 22));
  EXPECT_EQ(logo["picture"]["colours"], 256);
  EXPECT_EQ(logo["picture"]["bits_per_pixel"], 8);
  EXPECT_EQ(logo["picture"]["placement_code"], "a3");
  // The JSON carries the word as a plain integer, 304 for 0x0130.
  EXPECT_EQ(logo["picture"]["placement_word"], 0x0130);
  EXPECT_EQ(logo["picture"]["placement"], "bottom right, with the boot messages");
  EXPECT_EQ(logo["room"], room);
  // The room in whole members: the logo's, header and trailer with its data, against the
  // largest.
  const uint32_t member = ChainEnd(with_logo) - chain_end;
  EXPECT_EQ(logo["logo"]["member_length"], member);
  // 3,668 packed bytes, one trailer byte and 35 bytes of header, counting its size and checksum
  // bytes.
  EXPECT_EQ(member, 3704u);
  EXPECT_EQ(logo["room_message"], "the logo takes 3,704 of 84,735 bytes");
  EXPECT_EQ(logo["can_take_logo"], true);
  // The same sum as the sample without a logo: inserting one leaves it unchanged.
  EXPECT_EQ(logo["sum8"], 32);
}

TEST(BiostoolInfo, TellsLittleRoomAndALogoThatIsNotLastAsJson) {
  const Bytes& sample = SampleImage();

  // Little room.
  json small = RunJson({"info", "--json", "bios.bin"}, WithRoom(sample, 2000));
  EXPECT_EQ(small["room"], 2000);
  EXPECT_EQ(small["free_space"], 2000);
  // One less than the room, as a member must be shorter than the room as well as the size limit.
  EXPECT_EQ(small["largest_member"], 1999);
  EXPECT_EQ(small["room_message"], "the largest logo this image takes is 1,999 bytes");
  EXPECT_EQ(small["can_take_logo"], true);

  // A logo that is not the last member: no new logo, and why.
  const Bytes not_last = LogoNotLastImage();
  // RunJson demands exit code 0, so an image that can't take a new logo still counts as a
  // successful info run; the obstacle is told in the problem keys.
  json stuck = RunJson({"info", "--json", "bios.bin"}, not_last);
  ExpectIntegers(stuck);
  EXPECT_EQ(KeysOf(stuck), kInfoKeys);
  EXPECT_EQ(stuck["has_logo"], true);
  EXPECT_EQ(stuck["can_take_logo"], false);
  // Its system module is stored 0x5A bytes: it decodes, without the code.
  EXPECT_EQ(stuck["bios_shows_bitmap_logo"], false);
  EXPECT_EQ(stuck["sum8"], testing::Sum8(not_last));
  EXPECT_EQ(stuck["problem"], "logo_not_last");
  EXPECT_TRUE(stuck["room_message"].is_null());
  // The offset in the message must agree with the logo's own offset in the same JSON.
  EXPECT_EQ(stuck["problem_message"], "the logo is not the last member of the image (at offset " +
                                          std::to_string(stuck["logo"]["offset"].get<uint32_t>()) +
                                          "), so a new one cannot be put in");
}

TEST(BiostoolInfo, TellsTheLogoAndTheFreeSpaceInWords) {
  const Bytes& sample = SampleImage();
  const Bytes with_logo = Inserted(sample, SampleBitmap(), {"--placement", "a3"});

  // The same facts in words.
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", with_logo);
  ProcessResult text = RunBiostool({"info", "bios.bin"}, dir.path());
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("placement a3 (bottom right, with the boot messages)"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("named logo.bmp"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("new logo: can be put in\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nroom:     the logo takes 3,704 of 84,735 bytes\n"), std::string::npos)
      << text.out;
  // The free space is told as free space, and "room" only on the room's line.
  EXPECT_NE(text.out.find("\nfree:     "), std::string::npos) << text.out;
  // The first "room" in the whole text must be the one that starts the room line; the + 1 steps
  // over the newline in the searched string.
  EXPECT_EQ(text.out.find("room"), text.out.find("\nroom:     ") + 1) << text.out;
  // Starting 2 past that newline's position begins the search at "oom", so the known "room" isn't
  // found again and a second one anywhere below would fail.
  EXPECT_EQ(text.out.find("room", text.out.find("\nroom:     ") + 2), std::string::npos)
      << text.out;

  WriteBytes(dir / "small.bin", WithRoom(sample, 2000));
  ProcessResult little = RunBiostool({"info", "small.bin"}, dir.path());
  EXPECT_EQ(little.exit_code, 0);
  EXPECT_NE(little.out.find("\nfree:     2,000 bytes of free space at offset "), std::string::npos)
      << little.out;
  EXPECT_NE(little.out.find("\nroom:     the largest logo this image takes is 1,999 bytes\n"),
            std::string::npos)
      << little.out;
}

// A 16-colour 8-bit logo: 32 x 16 pixels of 16 vertical bands, biClrUsed 16.
Bytes SixteenColourBitmap() {
  TestBitmap t;
  t.Colours(PlainColours(16));
  // x / 2 makes each band two pixels wide: columns 0 and 1 get index 0, columns 30 and 31 get
  // index 15, so no pixel points past the 16 colours.
  t.Picture(32, 16, [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x / 2); });
  return t.Bytes();
}

// Every line of `biostool info`'s text, as literals, for the images the face tells apart:
// all of them in this one table. The sample image is 262,144 bytes; its chain ends at
// 44,886 = 0xAF56, where 209,066 bytes of 0xFF follow; a member is shorter than the limit of
// 84,736 bytes, so 84,735 is the largest.
TEST(BiostoolInfo, TellsEveryFactInWords) {
  const Bytes with_logo = Inserted(SampleImage(), SampleBitmap(), {"--placement", "a3"});
  const Bytes sixteen = Inserted(SampleImage(), SixteenColourBitmap(), {}, "bands.bmp");
  // `lines` is the complete output in order. The picture line appears only with a logo, and the
  // free and room lines drop out when a new logo can't go in. The sum 0x20 is the 32 of the JSON
  // tests; the image with little room has different bytes, hence 0x21.
  const struct {
    const char* what;
    Bytes image;
    std::vector<std::string> lines;
  } cases[] = {
      {"no logo",
       SampleImage(),
       {"image:    bios.bin, 262,144 bytes",
        "sum:      0x20, the 8-bit sum of all its bytes (insert and clear keep it)",
        "board:    this BIOS shows bitmap logos", "logo:     none",
        "free:     209,066 bytes of free space at offset 44,886 (0x0000AF56)",
        "room:     the largest logo this image takes is 84,735 bytes", "new logo: can be put in"}},
      {"the sample logo at a3",
       with_logo,
       {"image:    bios.bin, 262,144 bytes",
        "sum:      0x20, the 8-bit sum of all its bytes (insert and clear keep it)",
        "board:    this BIOS shows bitmap logos",
        "logo:     at offset 44,886 (0x0000AF56), -lh5-, 3,668 bytes packed, 39,478 bytes "
        "unpacked, named logo.bmp",
        "picture:  320 x 120, 8 bits per pixel, 256 colours, placement a3 (bottom right, with "
        "the boot messages)",
        "free:     209,066 bytes of free space at offset 44,886 (0x0000AF56)",
        "room:     the logo takes 3,704 of 84,735 bytes", "new logo: can be put in"}},
      {"a 16-colour logo",
       sixteen,
       {"image:    bios.bin, 262,144 bytes",
        "sum:      0x20, the 8-bit sum of all its bytes (insert and clear keep it)",
        "board:    this BIOS shows bitmap logos",
        "logo:     at offset 44,886 (0x0000AF56), -lh5-, 117 bytes packed, 630 bytes unpacked, "
        "named bands.bmp",
        "picture:  32 x 16, 8 bits per pixel, 16 colours, placement f0 (centre)",
        "free:     209,066 bytes of free space at offset 44,886 (0x0000AF56)",
        "room:     the logo takes 154 of 84,735 bytes", "new logo: can be put in"}},
      {"little room",
       WithRoom(SampleImage(), 2000),
       {"image:    bios.bin, 262,144 bytes",
        "sum:      0x21, the 8-bit sum of all its bytes (insert and clear keep it)",
        "board:    this BIOS shows bitmap logos", "logo:     none",
        "free:     2,000 bytes of free space at offset 44,886 (0x0000AF56)",
        "room:     the largest logo this image takes is 1,999 bytes", "new logo: can be put in"}},
      {"a logo that is not the last member",
       LogoNotLastImage(),
       {"image:    bios.bin, 2,937 bytes",
        "sum:      0xBF, the 8-bit sum of all its bytes (insert and clear keep it)",
        "board:    this BIOS shows no bitmap logo: a logo put in would not be shown, and some "
        "boards stop on it",
        "logo:     at offset 339 (0x00000153), -lh0-, 500 bytes packed, 500 bytes unpacked, "
        "named LOGO.BMP",
        "picture:  in another format (500 bytes), not a bitmap; `biostool get --raw` saves it",
        "new logo: cannot be put in: the logo is not the last member of the image (at offset "
        "339), so a new one cannot be put in"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", c.image);
    ProcessResult r = RunBiostool({"info", "bios.bin"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // Whole lists are compared, so an extra, missing or reordered line fails as a changed word
    // does.
    EXPECT_EQ(LinesOf(r.out), c.lines) << r.out;
  }
}

// The colours of a logo come from its biClrUsed: a 16-colour 8-bit logo has 16, in the
// JSON of info and on show's line as in info's text (above).
TEST(BiostoolInfo, ColoursOfALogoComeFromItsBitmap) {
  // Inserted without a placement option, which gives the f0 (centre) expected in show's caption
  // below.
  const Bytes image = Inserted(SampleImage(), SixteenColourBitmap(), {}, "bands.bmp");
  json facts = RunJson({"info", "--json", "bios.bin"}, image);
  EXPECT_EQ(facts["picture"]["colours"], 16);
  EXPECT_EQ(facts["picture"]["bits_per_pixel"], 8);
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", image);
  ProcessResult shown = RunBiostool({"show", "bios.bin"}, dir.path());
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  const std::vector<std::string> lines = LinesOf(shown.out);
  ASSERT_FALSE(lines.empty());
  // Only the last line, the caption, is checked; whatever show prints above it is left open.
  EXPECT_EQ(lines.back(), "bios.bin: 32 x 16, 16 colours, f0 (centre)");
}

TEST(BiostoolWalk, ListsEveryMemberAsJsonPastALogoThatIsNotLast) {
  const Bytes image = LogoNotLastImage();
  json walk = RunJson({"walk", "bios.bin", "--json"}, image);
  ExpectIntegers(walk);
  EXPECT_EQ(KeysOf(walk), (std::set<std::string>{"file", "members"}));
  const json& members = walk["members"];
  // Stops the test on any other count, because the loop below indexes `expected`, which has three
  // entries, by the position in `members`.
  ASSERT_EQ(members.size(), 3u) << walk;
  // A member takes its header size byte's value, 2 bytes for the size and checksum, its data and a
  // trailer. The system module has a 2-byte trailer and 300 bytes of data, so with a size byte of
  // 35 the logo stands at 35 + 2 + 300 + 2 = 339.
  const uint32_t logo_at = image[0] + 2 + 300 + 2;
  // The same sum for the logo, with 500 bytes of data and the 1-byte trailer of a member that
  // isn't the system module.
  const uint32_t late_at = logo_at + image[logo_at] + 2 + 500 + 1;
  struct Expected {
    uint32_t offset;
    const char* name;
    uint32_t size;
    const char* address;
    bool is_logo;
  } expected[] = {{0, "SYSTEM.BIN", 300, "5000:0000", false},
                  {logo_at, "LOGO.BMP", 500, "4000:0000", true},
                  {late_at, "LATE.ROM", 10, "E800:0000", false}};
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(KeysOf(members[i]), kMemberKeys);
    EXPECT_EQ(members[i]["offset"], expected[i].offset);
    EXPECT_EQ(members[i]["name"], expected[i].name);
    EXPECT_EQ(members[i]["method"], "-lh0-");
    // -lh0- stores data without compressing it, so one expected size serves for both the packed
    // and the original size.
    EXPECT_EQ(members[i]["packed_size"], expected[i].size);
    EXPECT_EQ(members[i]["original_size"], expected[i].size);
    EXPECT_EQ(members[i]["load_address"], expected[i].address);
    EXPECT_EQ(members[i]["is_logo"], expected[i].is_logo);
  }

  // The sample: the chain's members, in order, then nothing.
  json sample = RunJson({"walk", "--json", "bios.bin"}, SampleImage());
  ASSERT_FALSE(sample["members"].empty());
  // The offset is worked out from the image's header bytes and each packed size, apart from the
  // offsets walk reports, so a skipped or repeated member shows as a mismatch at the next one.
  uint32_t at = 0;
  for (const json& m : sample["members"]) {
    EXPECT_EQ(m["offset"], at);
    EXPECT_EQ(m["is_logo"], false);
    const bool system = m["load_address"] == "5000:0000";
    // The module loaded at 5000:0000 has two trailer bytes, the others one; a wrong trailer would
    // shift every later offset.
    at += SampleImage()[at] + 2 + m["packed_size"].get<uint32_t>() + (system ? 2 : 1);
  }
  // Ending exactly at the chain's end shows that no member is missing from the tail of the list.
  EXPECT_EQ(at, ChainEnd(SampleImage()));
}

}  // namespace
}  // namespace bioslogo::testing
