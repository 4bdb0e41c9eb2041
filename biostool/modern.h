// SPDX-License-Identifier: GPL-3.0-or-later
// What biostool's commands share. Failures are one line on standard error naming the file
// and the reason, with exit code 1; nothing reaches standard output then. Names are taken as
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "biostool/command.h"
#include "core/result.h"
#include "engine/engine.h"
#include "files/file_util.h"

namespace bioslogo::biostool {

// A name as a message shows it: on one line, no control character reaching the terminal.
std::string Shown(const std::string& name);

// One failure line: "NAME: reason".
Exit Fail(const std::string& name, const std::string& reason);
Exit Fail(const std::string& name, const core::Error& error);

// The system's reason in the words of a sentence's middle ("no space left on device").
std::string SystemReason(int error);

// Every command that writes a file other than the image it edits in place keeps an
// existing one: true (after "OUT exists; --force replaces it" on standard error) when `out`
// exists and `force` is not given.
bool KeepsExisting(const std::string& out, bool force);
// That line alone, for a name found taken at the last step (kFailure).
Exit TellExists(const std::string& out);

// Why an input could not be read, in the words of a failure line: a BIOS image (64 MiB at
// most), a picture (256 MiB), or the data of one member (pack's input, logo data; 4 MiB, the
// most a member of an image declares).
enum class InputKind { kImage, kPicture, kMemberData };
// The bound of a member's data, as the failure lines give it.
inline constexpr char kMemberDataBound[] = "(4 MiB at most)";

// An output that is one of the command's inputs (the same file by device and inode, through
// any link or other name, or the same name where it does not exist yet) is refused before
// anything is read or written, with or without --force: true after "OUT: is also an input
// (IN); nothing was written". Two outputs that are one file likewise: "SECOND: is also the
// other output (FIRST); nothing was written".
bool OutputIsAnInput(const std::string& out, const std::string& in,
                     InputKind kind = InputKind::kImage);
bool OutputsAreOne(const std::string& first, const std::string& second);
// The words of insert, get, show, info and walk ("there is no such file"), or those of
// convert, which names the system's error as it is ("the file cannot be opened (No such file
// or directory)").
enum class ReadWords { kPlain, kSystem };
// Whom an input of `kind` is: the image, the picture, or a member's data.
core::Subject SubjectOf(InputKind kind);
// Why an input could not be read (an error of files/), in the words of a failure line; the
// error's subject says which bound it went beyond.
std::string ReadFailureWords(const core::Error& error, ReadWords words = ReadWords::kPlain);
// A replacement's failure (an error of files/): "TARGET exists; --force replaces it" when
// `replace` is off and the name was taken meanwhile, else the failure line, in the words of
// `words` ("cannot be written (it is read-only: permission denied); it is unchanged", or
// convert's "it is read-only (Permission denied)"; `existed`: whether the target existed).
Exit WriteFailed(const std::string& target, const core::Error& error, bool existed, bool replace,
                 ReadWords words = ReadWords::kPlain);

// The name of a picture read from standard input.
inline constexpr char kStandardInput[] = "-";

// Reads a whole input of `kind` (bounded by the largest file of that kind; a picture named
// kStandardInput comes from standard input); nothing, after the failure line.
std::optional<std::vector<uint8_t>> ReadInput(const std::string& name, InputKind kind,
                                              ReadWords words = ReadWords::kPlain);

// Reads the image whole into `input` (locked while `input` lives when it is to be edited in
// place); false after the failure line.
bool ReadImage(const std::string& name, files::InputFile& input, bool edit = false);

// Puts `bytes` in the place of `target` (renamed over it in one step, or written through
// when it is a device or a FIFO). `edited`: the image read for an edit in place, which must
// be unchanged; `replace`: whether a file that appears under the name meanwhile is replaced.
Exit WriteOut(const std::string& target, const std::vector<uint8_t>& bytes,
              const files::InputFile* edited = nullptr, bool replace = true);

// Several files put in place as WriteOut puts one; every new content is complete beside its
// file before the first takes its place.
struct Output {
  std::string target;
  const std::vector<uint8_t>* bytes;
};
Exit WriteOutAll(const std::vector<Output>& outputs, bool replace);

// "TARGET: the old logo (N bytes in another format) was GONE; ..." and how to keep it: from a
// copy of the old image, or, when the new image went to another file, from the old image
// `kept_in`, which keeps it.
void TellOldLogoGone(const std::string& target, std::optional<uint64_t> old_logo, const char* gone,
                     const std::string* kept_in = nullptr);

// A logo whose data is no bitmap, and how to keep it: "in another format (N bytes), not a
// bitmap; `biostool get --raw` saves it".
std::string OtherFormatWords(uint64_t data_length);

// A logo to draw, from a file that holds a BIOS image or the logo data itself (a member
// unpacked): the logo data (of an image, its logo member decoded) and the screen the preview
// draws of it, the same for the image and for its logo data.
struct LogoToShow {
  engine::Bytes data;
  engine::Frame frame;
};
// Nothing, after the failure line naming `name` ("IMAGE: the image has no logo", "DATA: the
// logo has 24 bits per pixel; only an 8-bit logo can be shown").
std::optional<LogoToShow> LogoToShowOf(const std::string& name, engine::Bytes bytes);

// Why a logo cannot be drawn (the preview's error), in the words of a failure line.
std::string NotShownReason(const core::Error& error);

// A placement word as its code and description ("f0 (centre)"), or "an unknown placement".
std::string PlacementText(uint16_t word);

// Whether a command ends with a line of what it did: on a terminal, without --quiet.
bool SaysWhatWasDone(bool quiet);
// The line of what was done; an image that was changed kept its 8-bit sum, and says so.
void SayDone(const std::string& line, bool image_changed);

// The screen's frame as RGB, three bytes a pixel, top line first.
std::vector<uint8_t> FrameRgb(const engine::Frame& frame);

// An 8-bit bitmap as the paletted PNG that `get` writes of a logo: the same pixels and
// colour table. Nothing, with the reason, for a bitmap a PNG does not take.
std::optional<std::vector<uint8_t>> LogoBitmapAsPng(const std::vector<uint8_t>& bitmap,
                                                    std::string& reason);

}  // namespace bioslogo::biostool
