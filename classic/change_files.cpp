// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/change_files.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "classic/logo_files.h"
#include "classic/messages.h"
#include "classic/run_files.h"
#include "files/temp_files.h"
#include "lzh/member_writer.h"
#include "terminal/console.h"

namespace bioslogo::classic {
namespace {

using Bytes = std::vector<uint8_t>;

// The files of the conversion: the expanded copy of an RLE8 bitmap and the logo data file,
// each created before the step that fills it. A file that cannot be created or filled stops
// the conversion; the run then says which.
class BitmapFiles final : public engine::ChangeObserver {
 public:
  bool Expanding() override { return Create(expanded); }
  bool Expanded(std::span<const uint8_t> copy) override {
    if (WriteAndClose(std::move(out), copy)) return true;
    Fail(expanded, false);
    return false;
  }
  bool Converting() override { return Create(logo_name); }

  // Closes a file left open by a step that the conversion did not reach the end of.
  void CloseOpen() { out.reset(); }

  // The stop of the run after a file that could not be named, created or filled.
  RunStop StopForFile() const {
    if (name_stop) return *name_stop;  // its message is printed
    if (failed_create) {
      PrintFileNotOpen(failed_name);
    } else {
      PrintCouldNotWrite(failed_name, failed_errno);
    }
    return RunStop{1};
  }

  std::string expanded;
  std::string logo_name;
  files::FilePtr out;
  bool failed = false;

 private:
  bool Create(std::string& name) {
    RunStep<std::string> reserved = NewTempName();
    if (!reserved) {
      failed = true;
      name_stop = reserved.stop();
      return false;
    }
    name = std::move(reserved).value();
    out.reset(std::fopen(name.c_str(), "w+b"));
    if (out) return true;
    Fail(name, true);
    return false;
  }
  void Fail(const std::string& name, bool create) {
    failed = true;
    failed_create = create;
    failed_name = name;
    failed_errno = errno;
  }

  std::optional<RunStop> name_stop;
  bool failed_create = false;
  std::string failed_name;
  int failed_errno = 0;
};

engine::InsertOptions InsertOptionsOf(const RunOptions& options) {
  engine::InsertOptions insert;
  insert.placement = PlacementWord(options.placement_index);
  insert.gray = options.gray;
  insert.accept_unsigned = options.accept_unsigned;
  // The member carries the bitmap's name without its directory.
  insert.member_name = files::BaseName(options.bmp_name);
  return insert;
}

}  // namespace

RunStep<std::string> CheckBitmapFile(const std::string& bmp_name, const RunOptions& options,
                                     std::vector<uint8_t>* logo_data) {
  files::FilePtr in = files::OpenExisting(bmp_name, "rb");
  if (!in) {
    PrintNotOpen(bmp_name);
    ShowUsage(options.program_path, false);
    return RunStop{1};
  }
  PrintCheckingBitmap(bmp_name);

  BitmapFiles files;
  auto reject = [&](const core::Error& error) {
    in.reset();
    files.CloseOpen();
    if (PrintBitmapRefused(error, bmp_name)) ShowUsage(options.program_path, false);
    if (!files.expanded.empty()) files::RemoveTempFile(files.expanded);
    return RunStop{0};
  };

  Bytes file;
  switch (ReadRestOfStream(in.get(), file)) {
    case ReadOutcome::kRead:
      break;
    case ReadOutcome::kOutOfMemory:
      return reject(core::MakeError(core::ErrorCode::kOutOfMemory));
    case ReadOutcome::kFailed:
      PrintFileNotOpen(bmp_name);
      return RunStop{0};
  }
  in.reset();

  core::Result<Bytes> logo = engine::MakeLogoData(file, InsertOptionsOf(options), &files);
  file = Bytes();
  if (files.failed) return files.StopForFile();
  if (logo) {
    if (!WriteAndClose(std::move(files.out), *logo)) {
      PrintCouldNotWrite(files.logo_name, errno);
      return RunStop{1};
    }
  }
  files.CloseOpen();
  if (!files.expanded.empty()) files::RemoveTempFile(files.expanded);
  files.expanded.clear();
  if (!logo) {
    if (!files.logo_name.empty()) files::RemoveTempFile(files.logo_name);
    return reject(logo.error());
  }
  if (logo_data != nullptr) *logo_data = std::move(*logo);
  return files.logo_name;
}

std::optional<Bytes> ReadWholeFile(const std::string& name) {
  files::FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) return std::nullopt;
  Bytes bytes;
  if (ReadRestOfStream(f.get(), bytes) != ReadOutcome::kRead) return std::nullopt;
  return bytes;
}

ChangeFiles::ChangeFiles(const RunOptions& options, std::string logo_name, ReadBack read_back)
    : options_(options),
      logo_name_(std::move(logo_name)),
      read_back_(std::move(read_back)),
      insert_(InsertOptionsOf(options)) {}

bool ChangeFiles::Stop(RunStop stop) {
  stop_ = stop;
  return false;
}

RunStatus ChangeFiles::OpenImage() {
  std::string actual = files::ResolveExistingName(options_.bios_name);
  if (actual.empty()) actual = options_.bios_name;
  if (core::Status read = held_.Read(actual, UINT64_MAX, true); !read) {
    files::RemoveTempFile(logo_name_);
    if (read.error().code != core::ErrorCode::kCannotRead) {
      PrintNotOpen(options_.bios_name);
      ShowUsage(options_.program_path, false);
    } else {
      PrintImageReadFailure(options_.bios_name, read.error().system_error);
    }
    return RunStop{1};
  }
  RunStep<std::string> work_name = NewTempName();
  if (!work_name) return work_name.stop();
  work_name_ = std::move(work_name).value();
  work_.reset(std::fopen(work_name_.c_str(), "w+b"));
  if (!work_) {
    PrintNotOpen(work_name_);
    ShowUsage(options_.program_path, false);
    return RunStop{1};
  }
  return {};
}

bool ChangeFiles::Walked(const bios::WalkResult& walk, const bios::WorkingCopy* copy) {
  // The copy is on disk before the walk says anything, whatever it found: a copy that cannot
  // be written is the first thing the run reports.
  const Bytes& content = copy != nullptr ? copy->bytes : held_.bytes();
  if (!WriteAll(work_.get(), content) || std::fflush(work_.get()) != 0 ||
      std::fclose(work_.release()) != 0) {
    PrintWorkCopyFailure("write", work_name_, errno, options_.bios_name);
    return Stop(RunStop{1});
  }
  if (copy != nullptr) {
    // Whatever the insertion or the clear changes next lies in the room.
    room_at_ = copy->logo_pos;
    room_.assign(copy->bytes.begin() + copy->logo_pos,
                 copy->bytes.begin() + copy->logo_pos + copy->room);
  }

  PrintWalkFindings(walk, options_.bios_name);
  if (walk.logo_not_last) return Stop(RunStop{1});
  if (copy == nullptr) {
    files::RemoveTempFile(logo_name_);
    files::RemoveTempFile(work_name_);
    return Stop(RunStop{0});
  }
  return true;
}

bool ChangeFiles::Packing(std::span<const uint8_t> logo_data) {
  RunStep<uint16_t> stamped = StampLogoFile(logo_name_, insert_.placement);
  if (!stamped) return Stop(stamped.stop());

  RunStep<std::string> reserved = NewTempName();
  if (!reserved) return Stop(reserved.stop());
  member_name_ = std::move(reserved).value();
  member_.reset(std::fopen(member_name_.c_str(), "w+b"));
  if (!member_) {
    files::RemoveTempFile(member_name_);
    return Stop(StopPacking(kCantOpenTemporaryText));
  }
  // The logo data file is read for the packing: it must hold what is packed.
  std::optional<Bytes> file = read_back_(logo_name_);
  if (!file) {
    // An empty member would wipe the old logo and report success. Nothing is changed instead.
    terminal::PrintErr("Can't open %s\n", logo_name_.c_str());
    member_.reset();
    files::RemoveTempFile(logo_name_);
    files::RemoveTempFile(work_name_);
    files::RemoveTempFile(member_name_);
    return Stop(RunStop{1});
  }
  if (!std::equal(file->begin(), file->end(), logo_data.begin(), logo_data.end())) {
    return Stop(CheckFailed().stop());
  }
  PrintAdding(lzh::MemberNameForHeader(insert_.member_name));
  return true;
}

bool ChangeFiles::Packed(const lzh::PackedMember& member) {
  RunStatus written = WritePackedMember(member_.get(), member);
  if (!written) return Stop(written.stop());
  if (std::fclose(member_.release()) != 0) return Stop(StopPacking(kCantWriteText));
  files::RemoveTempFile(logo_name_);

  // The member is measured, and put into the image, as its file holds it.
  files::FilePtr again = files::OpenExisting(member_name_, "rb");
  const int64_t measured = again ? files::FileLength(again.get()) : -1;
  if (measured < 0) {
    PrintNotOpen(member_name_);
    ShowUsage(options_.program_path, false);
    files::RemoveTempFile(work_name_);
    files::RemoveTempFile(member_name_);
    return Stop(RunStop{0});
  }
  Bytes file;
  if (ReadRestOfStream(again.get(), file) != ReadOutcome::kRead || file != member.bytes) {
    return Stop(WorkCopyFailure("read the member for", EIO).stop());
  }
  return true;
}

RunStatus ChangeFiles::WorkCopyNotOpened() {
  PrintNotOpen(work_name_);
  ShowUsage(options_.program_path, false);
  files::RemoveTempFile(work_name_);
  return RunStop{1};
}

RunStatus ChangeFiles::WorkCopyFailure(const char* what, int error) {
  PrintWorkCopyFailure(what, work_name_, error, options_.bios_name);
  files::RemoveTempFile(work_name_);
  return RunStop{1};
}

RunStatus ChangeFiles::CheckFailed() {
  PrintInternalCheckFailed(options_.bios_name);
  files::RemoveTempFile(work_name_);
  return RunStop{1};
}

RunStatus ChangeFiles::Failed(const core::Error& error) {
  switch (error.code) {
    case core::ErrorCode::kNoRoom:
    case core::ErrorCode::kOverSizeLimit:
      PrintNoSpace(error, options_.bios_name);
      files::RemoveTempFile(work_name_);
      files::RemoveTempFile(member_name_);
      return RunStop{0};
    case core::ErrorCode::kVerifyFailed:
      return CheckFailed();
    default:
      // The packing's own failures (its work areas cannot be had).
      return StopPacking(CodecMessage(error.code));
  }
}

// Writes what the engine changed in the room after the walk into the working copy's file,
// reads the file back and puts it in the image's place when it holds exactly the changed
// image.
RunStatus ChangeFiles::ReplaceImage(const Bytes& changed) {
  if (changed.size() != held_.bytes().size()) return CheckFailed();
  const std::span<const uint8_t> now =
      std::span<const uint8_t>(changed).subspan(room_at_, room_.size());
  const auto first = std::mismatch(room_.begin(), room_.end(), now.begin()).first;
  if (first != room_.end()) {
    const auto at = static_cast<size_t>(first - room_.begin());
    size_t end = room_.size();
    while (end > at && now[end - 1] == room_[end - 1]) --end;
    files::FilePtr work(std::fopen(work_name_.c_str(), "r+b"));
    if (!work) return WorkCopyNotOpened();
    if (fseeko(work.get(), static_cast<off_t>(room_at_ + at), SEEK_SET) != 0 ||
        !WriteAll(work.get(), now.subspan(at, end - at)) || std::fclose(work.release()) != 0) {
      return WorkCopyFailure("write", errno);
    }
  }
  std::optional<Bytes> back = read_back_(work_name_);
  if (!back || *back != changed) return CheckFailed();
  if (!ReplaceFile(options_.bios_name, work_name_, &held_)) {
    files::RemoveTempFile(work_name_);
    return RunStop{1};
  }
  return {};
}

RunStatus ChangeFiles::Insert(const Bytes& logo_data) {
  core::Result<Bytes> inserted =
      engine::InsertLogoData(held_.bytes(), logo_data, insert_, nullptr, this);
  if (stop_) return *stop_;
  if (!inserted) return Failed(inserted.error());
  RunStatus replaced = ReplaceImage(*inserted);
  if (!replaced) return replaced;
  PrintInserted();
  files::RemoveTempFile(member_name_);
  return {};
}

RunStatus ChangeFiles::Clear() {
  core::Result<Bytes> cleared = engine::ClearLogo(held_.bytes(), this);
  if (stop_) return *stop_;
  if (!cleared) return Failed(cleared.error());
  return ReplaceImage(*cleared);
}

}  // namespace bioslogo::classic
