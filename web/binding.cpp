// SPDX-License-Identifier: GPL-3.0-or-later
// The engine as the page's worker sees it: bytes in, bytes or JSON out. Byte arguments are
// Uint8Arrays (embind copies them into std::string); results that carry bytes are objects
// {ok: true, bytes} or, on failure, {ok: false, error, message, size, value, offset} with
// the error's stable name and the modern faces' plain words for it.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/picture.h"
#include "convert/quantise.h"
#include "core/bitmap_header.h"
#include "core/format.h"
#include "core/placement.h"
#include "engine/engine.h"
#include "engine/engine_json.h"
#include "engine/fit_search.h"
#include "engine/insert_plan.h"
#include "engine/plain_words.h"

namespace bioslogo::web {
namespace {

using emscripten::val;

engine::ByteView View(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// A copy in JavaScript's memory: a view of the module's memory would go stale when it grows.
val Copy(const std::vector<uint8_t>& bytes, const char* type = "Uint8Array") {
  return val::global(type).new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val Failure(const core::Error& error) {
  val out = val::object();
  out.set("ok", false);
  out.set("error", std::string(core::ErrorName(error.code)));
  out.set("message", engine::PlainReason(error));
  out.set("size", static_cast<double>(error.size));
  out.set("value", static_cast<double>(error.value));
  out.set("offset", static_cast<double>(error.offset));
  return out;
}

val BytesResult(const core::Result<engine::Bytes>& result) {
  if (!result) return Failure(result.error());
  val out = val::object();
  out.set("ok", true);
  out.set("bytes", Copy(result.value()));
  return out;
}

// What the page tells of an image, from one inspection: {info} with `biostool info`'s JSON
// (or the error as JSON, {"error": ..., "message": ...}), and for an image the engine reads,
// `board` (info's board line), `notKnown` (whether the BIOS is not known to show a bitmap
// logo) and `otherFormat` (the decoded length of an old logo in another format, which a new
// logo replaces; or null).
val Describe(const std::string& image, const std::string& file) {
  core::Result<engine::ImageFacts> facts = engine::InspectImage(View(image));
  val out = val::object();
  out.set("info",
          facts ? engine::ImageFactsJson(file, *facts) : engine::ErrorJson(file, facts.error()));
  if (!facts) return out;
  out.set("board", engine::BoardWords(facts->bitmap_logo));
  out.set("notKnown", facts->bitmap_logo == engine::BitmapLogoSupport::kNotKnown);
  std::optional<uint64_t> other = engine::LogoInAnotherFormat(*facts);
  out.set("otherFormat", other ? val(static_cast<double>(*other)) : val::null());
  return out;
}

// Whether a picture goes in as it is (an 8-bit bitmap that fits the screen), from its first
// bytes (the bitmap headers): the engine's plan, biostool insert's.
bool AsItIs(const std::string& head) {
  return engine::PlanInsert(View(head)).as_it_is;
}

// The words of an insertion's warning, for an image whose BIOS is not known to show a
// bitmap logo.
std::string NotKnownWarning() {
  return engine::NotKnownWarning();
}

// `biostool walk` as JSON, or the error as JSON.
std::string Walk(const std::string& image, const std::string& file) {
  core::Result<std::vector<engine::MemberFacts>> members = engine::ListMembers(View(image));
  return members ? engine::MembersJson(file, *members) : engine::ErrorJson(file, members.error());
}

// The page's placement list, as biostool insert's help gives it, as a JSON array of groups:
// [{"title": ..., "placements": [{"code": ..., "word": ..., "words": ...}, ...]}, ...].
std::string Placements() {
  auto quoted = [](const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '"' || *p == '\\') out += '\\';
      out += *p;
    }
    return out + "\"";
  };
  std::string out = "[";
  for (const engine::PlacementGroup& group : engine::PlacementGroups()) {
    if (out.size() > 1) out += ",";
    out += "{\"title\":" + quoted(group.title) + ",\"placements\":[";
    bool first = true;
    for (const engine::PlacementChoice& c : group.placements) {
      if (!first) out += ",";
      first = false;
      out += "{\"code\":" + quoted(c.code) + ",\"word\":" + std::to_string(c.word) +
             ",\"words\":" + quoted(c.description) + "}";
    }
    out += "]}";
  }
  return out + "]";
}

// The insertion's options as the page sets them (an empty member name: the engine's own).
engine::InsertOptions InsertOptionsOf(uint16_t word, bool gray, const std::string& member_name,
                                      bool bios_check) {
  engine::InsertOptions options;
  options.placement = word;
  options.gray = gray;
  options.bios_check = bios_check;
  // As biostool insert: a bitmap whose info header is not the 40-byte one it is read with
  // would go in and then be unreadable to every reader of logos.
  options.exact_info_header = true;
  if (!member_name.empty()) options.member_name = member_name;
  return options;
}

// An 8-bit bitmap put in as it is into an image inspected once. `bios_check`: refuse an
// image whose BIOS shows no bitmap logo (no_bitmap_logo_code).
val Insert(const std::string& image, const std::string& bitmap, const std::string& code, bool gray,
           const std::string& member_name, bool bios_check) {
  const std::optional<uint16_t> word = engine::PlacementFromCode(code);
  if (!word) {
    val out = val::object();
    out.set("ok", false);
    out.set("error", std::string("placement"));
    out.set("message", "there is no placement " + code);
    return out;
  }
  const engine::InsertOptions options = InsertOptionsOf(*word, gray, member_name, bios_check);
  core::Result<engine::ImageFacts> facts = engine::InspectImage(View(image));
  if (!facts) {
    // No image this engine reads: the bitmap's faults are told first.
    return Failure(engine::AsItIsRefused(View(image), View(bitmap), options, facts.error()));
  }
  core::Result<engine::InsertedLogo> inserted =
      engine::InsertAsItIs(View(image), *facts, View(bitmap), options);
  if (!inserted) return Failure(inserted.error());
  val out = val::object();
  out.set("ok", true);
  out.set("bytes", Copy(inserted->image));
  // The colours that the boot messages' black, white and gray took, for the page to say.
  core::Result<uint32_t> merged = engine::MergedMessageColours(View(bitmap), options);
  out.set("merged", merged ? static_cast<double>(*merged) : 0.0);
  return out;
}

val Clear(const std::string& image) {
  return BytesResult(engine::ClearLogo(View(image)));
}

val Get(const std::string& image) {
  return BytesResult(engine::GetLogoBitmap(View(image)));
}

// The logo member's content as it is: for a logo that is not a picture the page can show.
// What the headers of a bitmap file say (the sides as the signed numbers they are), or null
// when the bytes do not start as a bitmap file.
val BitmapFacts(const std::string& bytes) {
  core::Result<core::BitmapHeader> header = core::ParseBitmapHeader(View(bytes));
  if (!header || header->type != core::kBitmapSignature) return val::null();
  val out = val::object();
  out.set("width", header->signed_width);
  out.set("height", header->signed_height);
  out.set("bitsPerPixel", header->bit_count);
  return out;
}

val LogoData(const std::string& image) {
  return BytesResult(engine::GetLogoData(View(image)));
}

val FrameResult(const core::Result<engine::Frame>& frame) {
  if (!frame) return Failure(frame.error());
  val out = val::object();
  out.set("ok", true);
  out.set("width", engine::Frame::kWidth);
  out.set("height", engine::Frame::kHeight);
  out.set("rgba", Copy(frame->ToRgba(), "Uint8ClampedArray"));
  return out;
}

// The screen as the preview draws the image's logo: {ok, width, height, rgba}.
val Preview(const std::string& image) {
  return FrameResult(engine::RenderImageLogo(View(image)));
}

// The same for logo data (the member's content).
val PreviewLogoData(const std::string& logo_data) {
  return FrameResult(engine::RenderLogoData(View(logo_data)));
}

// The picture's pixels as the quantiser takes them, or nothing for a size JavaScript cannot
// have meant.
std::optional<convert::RgbaPicture> PictureOf(const std::string& rgba, double width,
                                              double height) {
  if (!(width >= 0 && width <= UINT32_MAX && height >= 0 && height <= UINT32_MAX)) {
    return std::nullopt;
  }
  convert::RgbaPicture picture;
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  picture.rgba.assign(rgba.begin(), rgba.end());
  return picture;
}

convert::QuantiseOptions OptionsOf(int colours, bool dither, bool gray, bool message_colours) {
  convert::QuantiseOptions options;
  options.colours = colours;
  options.dither = dither;
  options.gray = gray;
  options.message_colours = message_colours;
  return options;
}

// A picture (RGBA, top line first, as the browser decodes it) as an 8-bit bitmap file, by
// biostool's quantiser: the options are QuantiseOptions' (colours, dither, gray, the boot
// messages' black, white and gray as entries 0 to 2).
val Quantise(const std::string& rgba, double width, double height, int colours, bool dither,
             bool gray, bool message_colours) {
  std::optional<convert::RgbaPicture> picture = PictureOf(rgba, width, height);
  if (!picture) return Failure(core::MakeError(core::ErrorCode::kPictureUnreadable));
  return BytesResult(
      convert::QuantiseToBitmap(*picture, OptionsOf(colours, dither, gray, message_colours)));
}

// The page's picture put into an image by the engine's fit and insertion, biostool insert's:
// the largest size of the picture (aspect kept, never enlarged, at most the screen) and the
// number of colours whose logo member is shorter than the image's room, searched together.
// `pixels_at(width, height)` gives the picture at a size as RGBA over black, top line first,
// there and then; each number of colours has its table chosen for the first size it tries
// (TableKeepingQuantiser), and the later sizes in that number go into that table.
// `on_step({pack, width, height, colours, fits})` hears of each size measured. Gives {ok,
// bytes, width, height, colours, packs} or a failure (logo_does_not_fit with the room as its
// value, what the last try needed as its size, when not even a small size goes in).
val Fit(const std::string& image, double width, double height, const std::string& code, bool gray,
        const std::string& member_name, bool bios_check, val pixels_at, val on_step) {
  const std::optional<uint16_t> word = engine::PlacementFromCode(code);
  std::optional<convert::RgbaPicture> shape = PictureOf("", width, height);
  if (!word || !shape || shape->width == 0 || shape->height == 0) {
    return Failure(core::MakeError(core::ErrorCode::kPictureUnreadable));
  }
  const engine::InsertOptions options = InsertOptionsOf(*word, gray, member_name, bios_check);
  core::Result<engine::ImageFacts> facts = engine::InspectImage(View(image));
  if (!facts) return Failure(facts.error());
  const convert::Size box = convert::FitInBox(shape->width, shape->height, convert::Box{});
  std::map<int, std::unique_ptr<convert::TableKeepingQuantiser>> quantisers;
  auto make_bitmap = [&](uint32_t w, uint32_t h, int colours) -> core::Result<engine::Bytes> {
    std::unique_ptr<convert::TableKeepingQuantiser>& quantiser = quantisers[colours];
    if (!quantiser) {
      quantiser = std::make_unique<convert::TableKeepingQuantiser>(
          OptionsOf(colours, true, false, core::IsWithBootMessages(*word)));
    }
    convert::RgbaPicture picture;
    picture.width = w;
    picture.height = h;
    picture.rgba = emscripten::convertJSArrayToNumberVector<uint8_t>(pixels_at(w, h));
    return quantiser->Bitmap(picture);
  };
  auto progress = [&](const engine::FitStep& step) {
    val seen = val::object();
    seen.set("pack", step.pack);
    seen.set("width", step.width);
    seen.set("height", step.height);
    seen.set("colours", step.colours);
    seen.set("fits", step.fits);
    on_step(seen);
  };
  engine::FitAndInsertRequest request;
  request.width = box.width;
  request.height = box.height;
  core::Result<engine::FittedLogo> fitted =
      engine::FitAndInsert(View(image), *facts, request, options, make_bitmap, progress);
  if (!fitted) return Failure(fitted.error());
  val out = val::object();
  out.set("ok", true);
  out.set("bytes", Copy(fitted->image));
  out.set("width", fitted->fit.width);
  out.set("height", fitted->fit.height);
  std::optional<engine::PictureFacts> made = engine::PictureFactsOf(fitted->fit.bitmap);
  out.set("colours", made ? made->colours : static_cast<uint32_t>(fitted->fit.colours));
  out.set("packs", fitted->fit.packs);
  return out;
}

// The plain words for an error given by its stable name and numbers, for the errors that the
// page itself meets (a picture the browser cannot decode, a room that no size fits).
std::string Message(const std::string& name, double value, double size, double offset) {
  for (int code = 0; code <= 255; ++code) {
    const auto c = static_cast<core::ErrorCode>(code);
    if (name == core::ErrorName(c)) {
      return engine::PlainReason(core::MakeError(c, static_cast<uint64_t>(value),
                                                 static_cast<uint64_t>(size),
                                                 static_cast<uint64_t>(offset)));
    }
  }
  return name;
}

}  // namespace
}  // namespace bioslogo::web

EMSCRIPTEN_BINDINGS(bioslogo) {
  using namespace bioslogo::web;
  emscripten::function("describe", &Describe);
  emscripten::function("asItIs", &AsItIs);
  emscripten::function("notKnownWarning", &NotKnownWarning);
  emscripten::function("walk", &Walk);
  emscripten::function("placements", &Placements);
  emscripten::function("insert", &Insert);
  emscripten::function("clear", &Clear);
  emscripten::function("get", &Get);
  emscripten::function("logoData", &LogoData);
  emscripten::function("bitmapFacts", &BitmapFacts);
  emscripten::function("preview", &Preview);
  emscripten::function("previewLogoData", &PreviewLogoData);
  emscripten::function("quantise", &Quantise);
  emscripten::function("fit", &Fit);
  emscripten::function("message", &Message);
}
