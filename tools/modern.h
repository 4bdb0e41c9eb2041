// biostool's modern subcommands over the engine: insert, clear, get, show, info and the
// JSON walk. Each returns the exit code: 0 success, 1 failure (one line on standard error
// naming the file and the reason; nothing on standard output). Names are taken as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/file_util.h"

namespace bioslogo::tools {

// Every command that writes a file other than the image it edits in place keeps an
// existing one: true (after "OUT exists; --force replaces it" on standard error) when `out`
// exists and `force` is not given.
bool KeepsExisting(const std::string& out, bool force);

// Why an input could not be read, in the words of a failure line.
enum class InputKind { kImage, kPicture };
std::string ReadFailureWords(const app::ReadFailure& failure, InputKind kind);

struct InsertArgs {
  std::string image;
  std::string picture;
  std::string placement = "f0";
  bool gray = false;
  bool fit = false;  // --fit: convert any picture, an 8-bit bitmap too, to a size that fits
  std::string output;
  bool has_output = false;     // --output given: the new image goes to `output`, as written
  bool quiet = false;          // no progress line and no line of what was done
  bool no_bios_check = false;  // insert also where the BIOS shows no bitmap logo
  bool force = false;          // --output may replace an existing file
};
// On a terminal and without `quiet`, ends with a line of what was done.
int RunInsert(const InsertArgs& args);

// `output`: where the new image goes (nullptr: in the place of `image`). On a terminal and
// without `quiet` a line says what was done.
int RunClear(const std::string& image, const std::string* output, bool quiet, bool force);

// An 8-bit bitmap as the paletted PNG that `get` writes of a logo: the same pixels and
// colour table. Nothing, with the reason, for a bitmap a PNG does not take.
std::optional<std::vector<uint8_t>> LogoBitmapAsPng(const std::vector<uint8_t>& bitmap,
                                                    std::string& reason);

// `raw`: the logo member's decoded data as stored, in any format, instead of a picture.
int RunGet(const std::string& image, const std::string& out, bool force, bool raw);

int RunShow(const std::vector<std::string>& images);

int RunInfo(const std::string& image, bool json);

int RunWalkJson(const std::string& image);

}  // namespace bioslogo::tools
