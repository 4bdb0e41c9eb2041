// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/format.h"
#include "engine/plain_words.h"

namespace bioslogo::engine {
namespace {

using nlohmann::json;

// `digits` is a minimum width, padded with zeros: Hex(0x1234, 8) gives "0x00001234", and a longer
// value keeps all its digits.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string LoadAddress(uint16_t segment, uint16_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

// The object as text; bytes of a file name that are not UTF-8 become U+FFFD.
std::string Text(const json& object) {
  // The replace handler matters because `file` arrives as raw bytes: with the library's default,
  // strict handling, dump would throw on a name that is not UTF-8. Valid non-ASCII letters stay as
  // they are, since ASCII escaping is off.
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Method and name pass through PrintableBytes, so they reach the JSON as plain ASCII. Trailing
// NULs of the name are kept here as \x00, whereas ShownMemberName drops them.
json MemberObject(const MemberFacts& m) {
  return json{{"offset", m.offset},
              {"offset_hex", Hex(m.offset, 8)},
              {"method", PrintableBytes(m.method)},
              {"packed_size", m.packed_size},
              {"original_size", m.original_size},
              {"load_segment", m.load_segment},
              {"load_offset", m.load_offset},
              {"load_address", LoadAddress(m.load_segment, m.load_offset)},
              {"name", PrintableBytes(m.name)},
              {"is_logo", m.is_logo}};
}

// Taking an unsigned char keeps the number to two digits, so the four characters and their NUL
// exactly fill `hex`; a negative plain char would be widened to eight digits.
void AppendHex(std::string& out, unsigned char b) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", b);
  out += hex;
}

}  // namespace

std::string PrintableBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, which keeps the result unambiguous: the four characters \x41
    // in a name come out as \x5Cx41, while \x01 can only mean the byte 0x01.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      AppendHex(out, b);
    }
  }
  return out;
}

namespace {

// The length of the UTF-8 sequence at `at` (0 when there is none there) and its code point.
size_t Utf8Sequence(const std::string& text, size_t at, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so
  // they get length 0. Leads from 0xF5 up fall into the three-byte case here and are turned away
  // on the next line.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5 || length == 0 || at + length > text.size()) return 0;
  // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
  // C3 A9 this gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
  code = lead & (0x7Fu >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // The smallest code point that needs this length. E0 80 AF decodes to 0x2F, below 0x800, so this
  // overlong slash is refused, as are surrogates such as ED A0 80 (0xD800).
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string PrintableName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F || b == '\\') {  // a backslash too: no text passes for an escape
        AppendHex(out, b);
      } else {
        out += name[i];
      }
      ++i;
      continue;
    }
    uint32_t code = 0;
    const size_t length = Utf8Sequence(name, i, code);
    if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
      // Not UTF-8, or a C1 control written in it: every byte shown as a number.
      for (size_t k = 0; k < (length == 0 ? 1 : length); ++k) {
        AppendHex(out, static_cast<unsigned char>(name[i + k]));
      }
      i += length == 0 ? 1 : length;
      continue;
    }
    out.append(name, i, length);
    i += length;
  }
  return out;
}

std::string ShownMemberName(const std::string& stored) {
  return PrintableBytes(stored.substr(0, stored.find('\0')));
}

std::string ProblemWords(const ImageFacts& facts) {
  if (facts.problem == core::ErrorCode::kNone) return std::string();
  if (facts.problem == core::ErrorCode::kNoRoom) {
    return "there are no free bytes at the logo's place";
  }
  return PlainReason(facts.problem_error);
}

std::string ImageFactsJson(const std::string& file, const ImageFacts& facts) {
  json out;
  out["file"] = file;
  out["image_size"] = facts.image_size;
  out["has_logo"] = facts.has_logo;
  if (facts.logo) {
    out["logo"] = MemberObject(*facts.logo);
    // The whole member (header, data and trailer): the length the room is measured in.
    out["logo"]["member_length"] = facts.logo_member_length;
  } else {
    out["logo"] = nullptr;
  }
  if (facts.picture) {
    const PictureFacts& p = *facts.picture;
    const PlacementChoice* choice = PlacementForWord(p.placement_word);
    out["picture"] = json{{"width", p.width},
                          {"height", p.height},
                          {"bits_per_pixel", p.bits_per_pixel},
                          {"colours", p.colours},
                          {"placement_word", p.placement_word},
                          {"placement_code", choice ? json(choice->code) : json(nullptr)},
                          {"placement", choice ? json(choice->description) : json("unknown")}};
  } else {
    out["picture"] = nullptr;
  }
  out["new_logo_offset"] = facts.new_logo_offset;
  out["new_logo_offset_hex"] = Hex(facts.new_logo_offset, 8);
  // "room" is the free space; "free_space" says it under the name info uses, and
  // "largest_member" is the longest logo member the image takes.
  out["room"] = facts.room;
  out["free_space"] = facts.room;
  out["largest_member"] = LargestLogoMember(facts);
  // The room in the words of info's "room:" line, which biostool's lines and the page use;
  // null where info tells no room either (an image that cannot take a logo for another reason).
  const bool room_told =
      facts.problem == core::ErrorCode::kNone || facts.problem == core::ErrorCode::kNoRoom;
  out["room_message"] = room_told ? json(RoomWords(facts)) : json(nullptr);
  // A member must also be shorter than this, unless the chain was found by resynchronisation.
  out["member_limit"] = facts.resynced ? json(nullptr) : json(core::kLogoMemberLimit);
  out["resynced"] = facts.resynced;
  out["can_take_logo"] = facts.can_take_logo;
  out["sum8"] = facts.sum8;
  out["bios_shows_bitmap_logo"] = facts.bitmap_logo == BitmapLogoSupport::kShows ? json(true)
                                  : facts.bitmap_logo == BitmapLogoSupport::kShowsNone
                                      ? json(false)
                                      : json(nullptr);
  if (facts.problem != core::ErrorCode::kNone) {
    out["problem"] = core::ErrorName(facts.problem);
    out["problem_text"] = core::ErrorText(facts.problem);
    out["problem_message"] = ProblemWords(facts);
  } else {
    out["problem"] = nullptr;
    out["problem_text"] = nullptr;
    out["problem_message"] = nullptr;
  }
  return Text(out);
}

std::string MembersJson(const std::string& file, const std::vector<MemberFacts>& members) {
  // Starting from an explicit array makes an empty member list print as [] and not as null.
  json list = json::array();
  for (const MemberFacts& m : members) list.push_back(MemberObject(m));
  json out{{"file", file}, {"members", list}};
  return Text(out);
}

std::string ErrorJson(const std::string& file, const core::Error& error) {
  json out{{"file", file}, {"error", core::ErrorName(error.code)}, {"message", PlainReason(error)}};
  return Text(out);
}

}  // namespace bioslogo::engine
