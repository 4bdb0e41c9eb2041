// SPDX-License-Identifier: GPL-3.0-or-later
#include "bioslogo/bios_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "bios/logo_extraction.h"
#include "bios/module_chain.h"
#include "bioslogo/messages.h"
#include "bioslogo/options.h"
#include "bioslogo/run_end.h"
#include "bioslogo/run_files.h"
#include "core/format.h"
#include "engine/insertion_steps.h"
#include "files/temp_files.h"

namespace bioslogo::app {
namespace {

// Moves BIOS image bytes between disk and the in-memory walk, insertion and extraction code, and
// turns failures into messages and run stops. A change starts with MakeWorkingCopy and goes on to
// InsertLogoMember or KeepSumOfClearedCopy with the same names and WorkingCopy. Later steps write
// only the bytes they changed, so the copy in memory and its file must hold the same content
// between calls. ExtractLogoFile is a separate path that reads, walks in read mode and decodes
// into a temporary file. The two test hooks are state shared by all calls.
RunStop ImageReadFailure(const std::string& bios_name, int error) {
  PrintImageReadFailure(bios_name, error);
  return RunStop{1};
}

// Callers pass errno as `error`, so its value is taken before the message or the removal can
// change it. `what` is the action named in the message.
RunStop WorkCopyFailure(const ChangeNames& names, const char* what, int error) {
  PrintWorkCopyFailure(what, names.work_name, error, names.bios_name);
  files::RemoveTempFile(names.work_name);
  return RunStop{1};
}

// "Not open file %s\n\n" and the usage text, then the stop of the run.
RunStop WorkCopyNotOpened(const ChangeNames& names) {
  PrintNotOpen(names.work_name);
  ShowUsage(names.program_path, false);
  // Only the reopening failed: the file was made earlier by MakeWorkingCopy, so it has to be
  // removed.
  files::RemoveTempFile(names.work_name);
  return RunStop{1};
}

engine::DecodedLogoHook g_decoded_logo_hook = nullptr;
ReadBackHook g_read_back_hook = nullptr;

// The working copy's file as it is read back for the check, or nothing when it cannot be.
std::optional<std::vector<uint8_t>> ReadBack(const ChangeNames& names) {
  files::FilePtr work(std::fopen(names.work_name.c_str(), "rb"));
  if (!work) return std::nullopt;
  std::vector<uint8_t> bytes;
  // No limit, so the check sees the whole file and not just the length it should have.
  if (!ReadInto(work.get(), bytes, UINT64_MAX)) return std::nullopt;
  if (g_read_back_hook != nullptr) g_read_back_hook(bytes);
  return bytes;
}

// Whether the working copy's file gives back `logo_data` as its logo, read as /g reads an
// image, and has the 8-bit sum `image_sum` of the image it replaces.
bool WorkingCopyGivesBack(const ChangeNames& names, const std::vector<uint8_t>& logo_data,
                          uint8_t image_sum) {
  std::optional<std::vector<uint8_t>> bytes = ReadBack(names);
  // A file that cannot be read back counts as a failed check, and the && keeps an empty optional
  // from being dereferenced.
  return bytes && engine::CheckNewImage(*bytes, logo_data, image_sum, g_decoded_logo_hook).ok();
}

}  // namespace

RunStep<std::vector<uint8_t>> ReadBiosImage(FILE* image, const std::string& bios_name, bool whole) {
  const int64_t length = files::FileLength(image);
  uint64_t limit = UINT64_MAX;
  if (!whole) {
    // An empty image is no error here: Walk then reports kChainChecksum at offset 0, because no
    // header can be found.
    if (length <= 0) return std::vector<uint8_t>();
    limit = static_cast<uint64_t>(length) < core::kMaxImageLength ? static_cast<uint64_t>(length)
                                                                  : core::kMaxImageLength;
  }
  std::vector<uint8_t> bytes;
  // The length is only a hint: the file may change while it is read.
  if (length > 0)
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), limit)));
  // The read starts at byte 0 wherever the stream stood before.
  if (fseeko(image, 0, SEEK_SET) != 0) return ImageReadFailure(bios_name, errno);
  if (!ReadInto(image, bytes, limit)) return ImageReadFailure(bios_name, errno);
  return bytes;
}

namespace {

RunStep<files::FilePtr> CreateWorkingCopyFile(const ChangeNames& names) {
  // "w+b" empties a file that already has this name, so no older bytes can remain behind the
  // image.
  files::FilePtr work(std::fopen(names.work_name.c_str(), "w+b"));
  if (!work) {
    PrintNotOpen(names.work_name);
    ShowUsage(names.program_path, false);
    return RunStop{1};
  }
  return work;
}

// Takes over the open file and closes it. A step that succeeds may still hold an empty optional:
// the walk had findings or the preparation failed, and the file then holds the image unchanged.
RunStep<std::optional<bios::WorkingCopy>> FillWorkingCopy(files::FilePtr work,
                                                          const std::vector<uint8_t>& bytes,
                                                          const ChangeNames& names) {
  const bios::WalkResult walk = bios::Walk(bytes, bios::WalkMode::kInsertion);
  std::optional<bios::WorkingCopy> copy;
  if (walk.Clean()) {
    core::Result<bios::WorkingCopy> prepared = bios::PrepareInsertion(bytes, walk);
    if (prepared) copy = std::move(prepared).value();
  }

  // The copy is on disk before the walk says anything, whatever it found: a copy that cannot
  // be written is the first thing the run reports.
  std::span<const uint8_t> content = copy ? std::span<const uint8_t>(copy->bytes) : bytes;
  // The close is part of the test because buffered bytes may fail only then. release() hands the
  // stream to fclose, so the FilePtr does not close it a second time; when an earlier test fails,
  // the FilePtr still owns it.
  if (!WriteAll(work.get(), content) || std::fflush(work.get()) != 0 ||
      std::fclose(work.release()) != 0) {
    PrintWorkCopyFailure("write", names.work_name, errno, names.bios_name);
    return RunStop{1};
  }

  PrintWalkFindings(walk, names.bios_name);
  // Of the findings, only this one stops the run here; after a header finding the caller gets the
  // empty optional.
  if (walk.logo_not_last) return RunStop{1};
  return copy;
}

}  // namespace

RunStep<std::optional<bios::WorkingCopy>> MakeWorkingCopy(FILE* image, const ChangeNames& names) {
  RunStep<files::FilePtr> work = CreateWorkingCopyFile(names);
  if (!work) return work.stop();
  // Read whole, because this copy may replace the image: bytes past the 4 GiB that the walk looks
  // at must be kept too.
  RunStep<std::vector<uint8_t>> bytes = ReadBiosImage(image, names.bios_name, true);
  if (!bytes) return bytes.stop();
  return FillWorkingCopy(std::move(*work), *bytes, names);
}

RunStep<std::optional<bios::WorkingCopy>> MakeWorkingCopy(const std::vector<uint8_t>& image,
                                                          const ChangeNames& names) {
  RunStep<files::FilePtr> work = CreateWorkingCopyFile(names);
  if (!work) return work.stop();
  return FillWorkingCopy(std::move(*work), image, names);
}

namespace {

// Reads the measured member back from its file and writes it into the working copy at
// logo_pos, in memory and in its file.
RunStatus WriteMemberIntoCopy(const ChangeNames& names, files::FilePtr member, uint64_t length,
                              bios::WorkingCopy& copy) {
  // "r+b" keeps the content already written; "w+b" would empty the copy.
  files::FilePtr work(std::fopen(names.work_name.c_str(), "r+b"));
  if (!work) return WorkCopyNotOpened(names);
  std::vector<uint8_t> bytes;
  if (std::fseek(member.get(), 0, SEEK_SET) != 0) {
    return WorkCopyFailure(names, "read the member for", errno);
  }
  // The member file changed under us when its bytes are not the ones that were measured.
  if (!ReadInto(member.get(), bytes, length)) {
    return WorkCopyFailure(names, "read the member for", errno);
  }
  // A file that became shorter ends the read without an error, so errno says nothing and EIO is
  // reported instead.
  if (bytes.size() != length) return WorkCopyFailure(names, "read the member for", EIO);
  member.reset();
  // The member was measured to fit. Its trailer, the last of the bytes written below,
  // keeps the image's sum.
  if (!engine::PlaceMember(copy, bytes)) return WorkCopyFailure(names, "write", EINVAL);

  // Taken from the copy and not from `bytes`, because the trailer that keeps the sum was set in
  // the copy. With logo_pos 0x20000 and a member of 5000 bytes, offsets 0x20000 to 0x21387 are
  // rewritten and the rest of the file already matches.
  std::span<const uint8_t> placed(copy.bytes.data() + copy.logo_pos, bytes.size());
  if (fseeko(work.get(), static_cast<off_t>(copy.logo_pos), SEEK_SET) != 0 ||
      !WriteAll(work.get(), placed) || std::fclose(work.release()) != 0) {
    return WorkCopyFailure(names, "write", errno);
  }
  return {};
}

}  // namespace

// Refusals that concern the member file come back as outcomes, other failures as stops. The image
// itself is not touched before ReplaceFile, so each earlier return leaves it as it was.
RunStep<InsertionOutcome> InsertLogoMember(const InsertionInput& input, bios::WorkingCopy& copy) {
  const ChangeNames& names = input.names;
  files::FilePtr member = files::OpenExisting(input.member_name, "rb");
  // -1 stands for a file that did not open, so both failures share the branch below.
  int64_t measured = member ? files::FileLength(member.get()) : -1;
  if (measured < 0) {
    PrintNotOpen(input.member_name);
    ShowUsage(names.program_path, false);
    files::RemoveTempFile(names.work_name);
    return InsertionOutcome::kMemberNotOpened;
  }
  const uint64_t length = static_cast<uint64_t>(measured);

  // Tested on the measured length, before the member is read into memory. With a room of 5000, a
  // member of 5000 bytes is refused and one of 4999 passes the room test, leaving one 0xFF to end
  // the chain.
  core::Status fits = bios::CheckMemberFits(copy, length);
  if (!fits) {
    member.reset();
    PrintNoSpace(fits.error(), names.bios_name);
    files::RemoveTempFile(names.work_name);
    // The room is tested first, so a member that breaks both limits gives kNoRoom.
    return fits.error().code == core::ErrorCode::kOverSizeLimit ? InsertionOutcome::kOverSizeLimit
                                                                : InsertionOutcome::kNoRoom;
  }

  RunStatus written = WriteMemberIntoCopy(names, std::move(member), length, copy);
  if (!written) return written.stop();

  // Relies on WriteMemberIntoCopy having closed the file, so that the bytes read back include
  // everything written.
  if (input.logo_data != nullptr &&
      !WorkingCopyGivesBack(names, *input.logo_data, copy.image_sum)) {
    PrintInternalCheckFailed(names.bios_name);
    files::RemoveTempFile(names.work_name);
    return RunStop{1};
  }

  if (!ReplaceFile(names.bios_name, names.work_name, input.original)) {
    files::RemoveTempFile(names.work_name);
    return RunStop{1};
  }
  PrintInserted();
  return InsertionOutcome::kInserted;
}

void SetDecodedLogoHookForTesting(engine::DecodedLogoHook hook) {
  g_decoded_logo_hook = hook;
}

void SetReadBackHookForTesting(ReadBackHook hook) {
  g_read_back_hook = hook;
}

RunStatus KeepSumOfClearedCopy(const ChangeNames& names, bios::WorkingCopy& copy) {
  // Example: the image's sum is 0x40 and the wiped copy's is 0x3A, so 6 is missing; the last 0xFF
  // of the free run becomes 0x05, as 0xFF + 6 is 0x105 and only the low 8 bits count.
  std::optional<uint64_t> at = bios::KeepImageSum(copy);
  // Without an offset there is no byte to write, but the file is still read back and checked
  // below.
  if (at) {
    files::FilePtr work(std::fopen(names.work_name.c_str(), "r+b"));
    if (!work) return WorkCopyNotOpened(names);
    std::span<const uint8_t> balance(copy.bytes.data() + *at, 1);
    if (fseeko(work.get(), static_cast<off_t>(*at), SEEK_SET) != 0 ||
        !WriteAll(work.get(), balance) || std::fclose(work.release()) != 0) {
      return WorkCopyFailure(names, "write", errno);
    }
  }
  std::optional<std::vector<uint8_t>> bytes = ReadBack(names);
  if (!bytes || !engine::CheckClearedImage(*bytes, copy.image_sum)) {
    PrintInternalCheckFailed(names.bios_name);
    files::RemoveTempFile(names.work_name);
    return RunStop{1};
  }
  return {};
}

RunStep<Extraction> ExtractLogoFile(files::FilePtr image, const std::string& bios_name) {
  // Nothing is written back from these bytes, so the part the walk can look at is enough.
  RunStep<std::vector<uint8_t>> read = ReadBiosImage(image.get(), bios_name, false);
  if (!read) return read.stop();
  const std::vector<uint8_t> bytes = std::move(read).value();
  image.reset();
  const bios::WalkResult walk = bios::Walk(bytes, bios::WalkMode::kRead);
  PrintWalkFindings(walk, bios_name);
  // In read mode a chain without a logo is a finding, so past this line the walk has found a logo.
  // The default Extraction means kNoLogo with no file name.
  if (!walk.Clean()) return Extraction{};

  Extraction extraction;
  RunStep<std::string> name = NewTempName();
  if (!name) return name.stop();
  extraction.name = std::move(name).value();
  const core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(bytes, walk);
  if (!logo) {
    // The temporary name was made before decoding, so this outcome, which promises no file, has to
    // remove it again. Other decoding errors stop the run.
    if (logo.error().code == core::ErrorCode::kMemberTooLarge) {
      files::RemoveTempFile(extraction.name);
      PrintLogoTooLarge(bios_name);
      return Extraction{ExtractionOutcome::kTooLarge, std::string()};
    }
    return StopReading(CodecMessage(logo.error().code));
  }

  files::FilePtr output(std::fopen(extraction.name.c_str(), "wb"));
  if (!output) return StopReading(kUnableToWriteText);
  if (logo->unknown_method) PrintUnknownMethod(logo->method_byte);
  if (!WriteAll(output.get(), logo->data) || std::fclose(output.release()) != 0) {
    return StopReading(kUnableToWriteText);
  }
  // Set only after the file has closed without error; until then the outcome stays at its default,
  // kNoLogo.
  extraction.outcome = ExtractionOutcome::kExtracted;
  return extraction;
}

}  // namespace bioslogo::app
