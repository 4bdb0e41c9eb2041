// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a change, as the insertion run and the clear run have always kept them, around
// the engine's insertion and clear (engine/insertion_steps.h): the engine does the work in
// memory and tells each step to this adapter, which keeps the step's result in its temporary
// file (the expanded copy of an RLE8 bitmap, the logo data, the working copy, the member
// file), says bioslogo's messages in their order, and stops the work where a file fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classic/member_files.h"
#include "classic/options.h"
#include "classic/run_end.h"
#include "engine/engine.h"
#include "engine/insertion_steps.h"
#include "files/file_util.h"

namespace bioslogo::classic {

// Checks the bitmap file as picture::CheckBitmap does, in its order, and converts an
// accepted bitmap (with /s and the run's LogoPlacement) into a fresh temporary file, whose
// name is returned. "Not open file %s\n\n" and the usage text, exit code 1, when the file
// cannot be opened; then "Checking %s file, please wait moment... \n". An RLE8 file that
// passes the depth test is expanded into a temporary copy of its own before the size tests,
// and the copy is removed after the conversion. Every rejection prints its message (with
// the usage text where it has one) and stops the run with exit code 0; a temporary file that
// cannot be created or written stops it with exit code 1. No temporary file of the check
// remains when it stops the run.
// `logo_data`, when given, receives the bytes written into the logo data file.
RunStep<std::string> CheckBitmapFile(const std::string& bmp_name, const RunOptions& options,
                                     std::vector<uint8_t>* logo_data = nullptr);

// How a change reads its files back: the logo data file for the packing, and the working copy
// before it takes the image's place. The bytes, or nothing when the file cannot be opened or
// read. Tests put a reading of their own in its place.
using ReadBack = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& name);

class ChangeFiles final : public engine::ChangeObserver {
 public:
  // `logo_name`: the logo data file of an insertion (CheckBitmapFile), empty for a clear.
  ChangeFiles(const RunOptions& options, std::string logo_name, ReadBack read_back = ReadWholeFile);
  ChangeFiles(const ChangeFiles&) = delete;
  ChangeFiles& operator=(const ChangeFiles&) = delete;

  // Opens the BIOS file for a change: it is read whole and locked against another program's
  // edit, and the working copy's name is reserved and its file created ("w+b"). A file that
  // cannot be opened, is no regular file or is in use by another program: "Not open file
  // %s\n\n" and the usage text, exit code 1; one whose reading fails: the reason, exit code 1;
  // a working copy that cannot be created: "Not open file %s\n\n" and the usage text, exit
  // code 1. The logo data file is removed on every end here.
  RunStatus OpenImage();

  // The insertion of `logo_data` (from CheckBitmapFile), after OpenImage. The working copy is
  // written as the walk leaves it, before the walk's findings are printed; a logo that is not
  // the last member stops the run with exit code 1, a header finding with exit code 0. The
  // logo data file is stamped with the placement word and read for the packing ("Can't open
  // %s\n" on standard error and exit code 1 when it cannot be; other bytes than those the
  // engine packs: the internal check failure below), the member file written with
  // the packing's lines (member_files.h), the logo data file removed and the member file
  // opened again and measured ("Not open file %s\n\n" and the usage text, exit code 0, when it
  // cannot be). A member that does not fit prints its refusal and "Failed!\n", exit code 0.
  // The new member goes into the working copy's file, which is read back: anything but the
  // new image prints "Internal check failed: %s is unchanged.\n", exit code 1. Then the copy
  // takes the image's place (also refused, exit code 1, when the image changed on disk since
  // it was read) and "Successfully!\n" is printed. The image is unchanged on every other end.
  RunStatus Insert(const std::vector<uint8_t>& logo_data);

  // The clear, after OpenImage: the walk as for the insertion, then the byte that keeps the
  // image's 8-bit sum goes into the working copy's file, which is read back and must be the
  // cleared image ("Internal check failed: %s is unchanged.\n", exit code 1), and the copy
  // takes the image's place.
  RunStatus Clear();

  // engine::ChangeObserver
  void OnWindowStep() override { progress_.OnWindowStep(); }
  void OnLengthLimited() override { progress_.OnLengthLimited(); }
  bool Walked(const bios::WalkResult& walk, const bios::WorkingCopy* copy) override;
  bool Packing(std::span<const uint8_t> logo_data) override;
  bool Packed(const lzh::PackedMember& member) override;

 private:
  bool Stop(RunStop stop);
  RunStatus WorkCopyNotOpened();
  RunStatus WorkCopyFailure(const char* what, int error);
  RunStatus CheckFailed();
  RunStatus Failed(const core::Error& error);
  RunStatus ReplaceImage(const std::vector<uint8_t>& changed);

  const RunOptions options_;
  std::string logo_name_;
  ReadBack read_back_;
  engine::InsertOptions insert_;
  files::InputFile held_;  // the image as read, locked
  std::string work_name_;
  files::FilePtr work_;
  // The room of the working copy's file as the walk left it, and where it starts.
  std::vector<uint8_t> room_;
  size_t room_at_ = 0;
  std::string member_name_;
  files::FilePtr member_;
  ConsoleProgress progress_;
  std::optional<RunStop> stop_;  // why an observer's call stopped the engine
};

}  // namespace bioslogo::classic
