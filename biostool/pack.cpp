// SPDX-License-Identifier: GPL-3.0-or-later
// biostool pack INPUT MEMBER_FILE NAME: the member file that the member writer makes of
// INPUT for the member name NAME: the member followed by one 0x00 byte. INPUT is read with
// the bound of a member's data; "Adding NAME  R%" (the packed size over INPUT's) on standard
// output once the member file is written, and on a terminal the packing's progress on
// standard error as it goes.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "core/progress.h"
#include "lzh/member_writer.h"

namespace bioslogo::biostool {
namespace {

struct PackArgs {
  std::string input;
  std::string target;
  std::string name;
  bool force = false;
};

// The dots of the window steps and the "17" of each shortened code, as they come.
class TerminalProgress final : public core::PackObserver {
 public:
  void OnWindowStep() override { Put("."); }
  void OnLengthLimited() override { Put("17"); }
  bool shown() const { return shown_; }

 private:
  void Put(const char* text) {
    std::fputs(text, stderr);
    shown_ = true;
  }
  bool shown_ = false;
};

Exit RunPack(const PackArgs& args) {
  if (OutputIsAnInput(args.target, args.input) || KeepsExisting(args.target, args.force)) {
    return Exit::kFailure;
  }
  std::optional<engine::Bytes> input = ReadInput(args.input, InputKind::kMemberData);
  if (!input) return Exit::kFailure;
  TerminalProgress progress;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  core::Result<lzh::PackedMember> packed =
      lzh::PackMember(*input, args.name, terminal ? &progress : nullptr);
  if (progress.shown()) std::fputs("\n", stderr);
  if (!packed) return Fail(args.input, packed.error());
  const Exit written = WriteOut(args.target, packed->bytes, nullptr, args.force);
  if (written != Exit::kSuccess) return written;
  std::printf("Adding %s  %u.%u%%\n", Shown(packed->stored_name).c_str(), packed->ratio_tenths / 10,
              packed->ratio_tenths % 10);
  return Exit::kSuccess;
}

}  // namespace

void AddPackCommand(Context& context) {
  auto args = std::make_shared<PackArgs>();
  Context::Command& c = context.Add("pack", "pack INPUT into a one-member LZH file",
                                    [args] { return RunPack(*args); });
  c.app->add_option("INPUT", args->input, "the file to pack")->required();
  c.app->add_option("MEMBER_FILE", args->target, "the member file to write")->required();
  c.app->add_option("NAME", args->name, "the member's name")->required();
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::biostool
