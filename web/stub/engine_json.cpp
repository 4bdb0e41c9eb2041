// Stand-ins for app/engine_json.cpp and app/plain_words.cpp: the same keys, fewer words.
#include "web/stub/engine_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace bioslogo::app {
namespace {

using nlohmann::json;

// Turns the engine's facts and errors into JSON text and into sentences for people. Each JSON
// builder fills an nlohmann object, prints it with an indent of two and ends it with a newline;
// that library sorts keys by default, so the order written here is not the order printed. Image
// facts and member lists share one builder for a member, so a logo looks alike in both. Error JSON
// takes its message from PlainReason, which in turn uses GroupedNumber for byte counts.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

json MemberObject(const MemberFacts& m) {
  char address[16];
  // Segment 0x4000 with offset 0 prints as "4000:0000".
  std::snprintf(address, sizeof address, "%04X:%04X", m.load_segment, m.load_offset);
  return json{{"offset", m.offset},
              {"offset_hex", Hex(m.offset)},
              {"method", m.method},
              {"packed_size", m.packed_size},
              {"original_size", m.original_size},
              {"load_segment", m.load_segment},
              {"load_offset", m.load_offset},
              {"load_address", address},
              {"name", m.name},
              {"is_logo", m.is_logo}};
}

}  // namespace

std::string ImageFactsJson(const std::string& file, const ImageFacts& facts) {
  // The picture and problem keys start as null and are overwritten below, so a reader finds the
  // same keys whatever the image holds.
  json out{{"file", file},
           {"image_size", facts.image_size},
           {"has_logo", facts.has_logo},
           {"logo", facts.logo ? MemberObject(*facts.logo) : json(nullptr)},
           {"picture", nullptr},
           {"new_logo_offset", facts.new_logo_offset},
           {"new_logo_offset_hex", Hex(facts.new_logo_offset)},
           {"room", facts.room},
           {"resynced", facts.resynced},
           {"can_take_logo", facts.can_take_logo},
           {"problem", nullptr},
           {"problem_text", nullptr}};
  if (facts.picture) {
    const PictureFacts& p = *facts.picture;
    // A word that is not in the table gives a null pointer; the code then becomes null and the
    // placement "unknown", while placement_word still shows the raw number.
    const PlacementChoice* choice = PlacementForWord(p.placement_word);
    out["picture"] = json{{"width", p.width},
                          {"height", p.height},
                          {"bits_per_pixel", p.bits_per_pixel},
                          {"colours", p.colours},
                          {"placement_word", p.placement_word},
                          {"placement_code", choice ? json(choice->code) : json(nullptr)},
                          {"placement", choice ? json(choice->words) : json("unknown")}};
  }
  if (facts.problem != core::ErrorCode::kNone) {
    out["problem"] = core::ErrorName(facts.problem);
    out["problem_text"] = core::ErrorText(facts.problem);
  }
  return out.dump(2) + "\n";
}

std::string MembersJson(const std::string& file, const std::vector<MemberFacts>& members) {
  // Made an array explicitly: a default json value is null, and an empty member list would print
  // as null, not [].
  json list = json::array();
  for (const MemberFacts& m : members) list.push_back(MemberObject(m));
  return json{{"file", file}, {"members", list}}.dump(2) + "\n";
}

std::string ErrorJson(const std::string& file, const core::Error& error) {
  return json{{"file", file},
              {"error", core::ErrorName(error.code)},
              {"message", PlainReason(error)}}
             .dump(2) +
         "\n";
}

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three: 1234567 gets them at i = 1 and i = 4, giving 1,234,567. Without i > 0, 123456 would
    // start with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string PlainReason(const core::Error& error) {
  switch (error.code) {
    // For these codes size carries the bytes needed and value the bytes there are; whoever makes
    // the error must keep to that.
    case core::ErrorCode::kNoRoom:
    case core::ErrorCode::kOverSizeLimit:
      return "the new logo needs " + GroupedNumber(error.size) + " bytes, the image has room for " +
             GroupedNumber(error.value);
    case core::ErrorCode::kLogoDoesNotFit:
      return "not even a small picture fits: the image has room for " + GroupedNumber(error.value) +
             " bytes";
    case core::ErrorCode::kBitmapDepth:
      return "the bitmap has " + std::to_string(error.value) +
             " bits per pixel; a logo bitmap has 8";
    default:
      return core::ErrorText(error.code);
  }
}

}  // namespace bioslogo::app
