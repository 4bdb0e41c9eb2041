/*
 * Makes an edited copy of a BIOS image and puts it in the image's place, or takes the logo out of
 * an image into a new file. A change begins with MakeWorkingCopy, which writes the image to disk,
 * prepared for an insertion where that is possible, and returns the prepared copy in memory.
 * InsertLogoMember and KeepSumOfClearedCopy then alter that memory and patch the same bytes in the
 * file, so the two must stay in step. The file is read back by name to check the result, and
 * InsertLogoMember finally swaps it for the image. Extraction is a separate path of load, walk,
 * decode and write.
 */
#include "app/bios_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "app/console.h"
#include "app/messages.h"
#include "app/options.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "bios/logo_extraction.h"
#include "bios/module_chain.h"
#include "core/format.h"

namespace bioslogo::app {
namespace {

[[noreturn]] void ImageReadFailure(const std::string& bios_name, int error) {
  PrintImageReadFailure(bios_name, error);
  EndRun(1);
}

// `what` is the phrase for the failed step, such as "write". The error number comes in as an
// argument, so printing and removing the file cannot change it before it is reported.
[[noreturn]] void WorkCopyFailure(const ChangeNames& names, const char* what, int error) {
  PrintWorkCopyFailure(what, names.work_name, error, names.bios_name);
  RemoveTempFile(names.work_name);
  EndRun(1);
}

// "Not open file %s\n\n" and the usage text, then the end of the run.
[[noreturn]] void WorkCopyNotOpened(const ChangeNames& names) {
  Print("Not open file %s\n\n", names.work_name.c_str());
  ShowUsage(names.program_path, false);
  RemoveTempFile(names.work_name);
  EndRun(1);
}

// Appends up to `limit` bytes of the stream to `bytes`; false on a read error.
bool ReadInto(FILE* stream, std::vector<uint8_t>& bytes, uint64_t limit) {
  uint8_t block[1 << 15];
  while (limit > 0) {
    // A limit of 100000 gives three full blocks of 32768 bytes and then one of 1696.
    size_t want = limit < sizeof block ? static_cast<size_t>(limit) : sizeof block;
    size_t got = std::fread(block, 1, want, stream);
    bytes.insert(bytes.end(), block, block + got);
    limit -= got;
    // A short read means the end of the file or an error, and ferror tells them apart. A file
    // shorter than the limit therefore counts as success, and a caller that needs an exact length
    // has to compare the size itself.
    if (got < want) return !std::ferror(stream);
  }
  return true;
}

// Both hooks are skipped while null; when set, they run just before the data they receive is
// checked.
DecodedLogoHook g_decoded_logo_hook = nullptr;
ReadBackHook g_read_back_hook = nullptr;

// The working copy's file as it is read back for the check, or nothing when it cannot be.
std::optional<std::vector<uint8_t>> ReadBack(const ChangeNames& names) {
  FilePtr work(std::fopen(names.work_name.c_str(), "rb"));
  if (!work) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (!ReadInto(work.get(), bytes, UINT64_MAX)) return std::nullopt;
  if (g_read_back_hook != nullptr) g_read_back_hook(bytes);
  return bytes;
}

// Whether the working copy's file gives back `logo_data` as its logo, read as /g reads an
// image, and has the 8-bit sum `image_sum` of the image it replaces.
bool WorkingCopyGivesBack(const ChangeNames& names, const std::vector<uint8_t>& logo_data,
                          uint8_t image_sum) {
  std::optional<std::vector<uint8_t>> bytes = ReadBack(names);
  // The sum covers the whole file, so damage outside the logo is noticed too, unless the changes
  // cancel out modulo 256.
  if (!bytes || bios::ByteSum8(*bytes) != image_sum) return false;
  const bios::WalkResult walk = bios::Walk(*bytes, bios::WalkMode::kRead);
  if (!walk.Clean()) return false;
  core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(*bytes, walk);
  // A logo marked as having an unknown method fails the check even if its bytes happen to match.
  if (!logo || logo->unknown_method) return false;
  if (g_decoded_logo_hook != nullptr) g_decoded_logo_hook(logo->data);
  return logo->data == logo_data;
}

bool WriteAll(FILE* stream, std::span<const uint8_t> bytes) {
  // An empty span may have a null data pointer, so fwrite is not called for it.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

// With `whole` the stream is read to its end, whatever length was measured. Without it, reading
// stops at the smaller of the measured length and kMaxImageLength, and an empty or unseekable
// stream gives an empty vector. A read error ends the run, so a partial image is not returned for
// one.
std::vector<uint8_t> LoadBiosImage(FILE* image, const std::string& bios_name, bool whole) {
  const int64_t length = FileLength(image);
  uint64_t limit = UINT64_MAX;
  if (!whole) {
    if (length <= 0) return {};
    limit = static_cast<uint64_t>(length) < core::kMaxImageLength ? static_cast<uint64_t>(length)
                                                                  : core::kMaxImageLength;
  }
  std::vector<uint8_t> bytes;
  // The length is only a hint: the file may change while it is read.
  if (length > 0)
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), limit)));
  if (fseeko(image, 0, SEEK_SET) != 0) ImageReadFailure(bios_name, errno);
  if (!ReadInto(image, bytes, limit)) ImageReadFailure(bios_name, errno);
  return bytes;
}

namespace {

FilePtr CreateWorkingCopyFile(const ChangeNames& names) {
  FilePtr work(std::fopen(names.work_name.c_str(), "w+b"));
  if (!work) {
    Print("Not open file %s\n\n", names.work_name.c_str());
    ShowUsage(names.program_path, false);
    EndRun(1);
  }
  return work;
}

std::optional<bios::WorkingCopy> FillWorkingCopy(FilePtr work, const std::vector<uint8_t>& bytes,
                                                 const ChangeNames& names) {
  const bios::WalkResult walk = bios::Walk(bytes, bios::WalkMode::kInsertion);
  std::optional<bios::WorkingCopy> copy;
  // The copy stays empty when the walk is not clean or the preparation is refused. The image's own
  // bytes are then written unchanged, and the caller learns from the empty result that nothing can
  // be inserted.
  if (walk.Clean()) {
    core::Result<bios::WorkingCopy> prepared = bios::PrepareInsertion(bytes, walk);
    if (prepared) copy = std::move(prepared).value();
  }

  // The copy is on disk before the walk says anything, whatever it found: a copy that cannot
  // be written is the first thing the run reports.
  std::span<const uint8_t> content = copy ? std::span<const uint8_t>(copy->bytes) : bytes;
  // Buffered data can still fail to reach the file at the flush or the close, so both are checked.
  // The release keeps FilePtr from closing the stream a second time.
  if (!WriteAll(work.get(), content) || std::fflush(work.get()) != 0 ||
      std::fclose(work.release()) != 0) {
    PrintWorkCopyFailure("write", names.work_name, errno, names.bios_name);
    EndRun(1);
  }

  PrintWalkFindings(walk, names.bios_name);
  if (walk.logo_not_last) EndRun(1);
  return copy;
}

}  // namespace

std::optional<bios::WorkingCopy> MakeWorkingCopy(FILE* image, const ChangeNames& names) {
  // Opened before the image is loaded, so a working copy that cannot be created is reported ahead
  // of any read error.
  FilePtr work = CreateWorkingCopyFile(names);
  return FillWorkingCopy(std::move(work), LoadBiosImage(image, names.bios_name, true), names);
}

std::optional<bios::WorkingCopy> MakeWorkingCopy(const std::vector<uint8_t>& image,
                                                 const ChangeNames& names) {
  return FillWorkingCopy(CreateWorkingCopyFile(names), image, names);
}

// The steps run from cheap to final: measure, check the fit, read, place, write, check, replace. A
// member that cannot be opened or does not fit is returned as an outcome, while later failures end
// the run. `copy` must be the one whose bytes are already in the file at names.work_name.
InsertionOutcome InsertLogoMember(const InsertionInput& input, bios::WorkingCopy& copy) {
  const ChangeNames& names = input.names;
  FilePtr member = OpenExisting(input.member_name, "rb");
  int64_t measured = member ? FileLength(member.get()) : -1;
  if (measured < 0) {
    Print("Not open file %s\n\n", input.member_name.c_str());
    ShowUsage(names.program_path, false);
    RemoveTempFile(names.work_name);
    return InsertionOutcome::kMemberNotOpened;
  }
  const uint64_t length = static_cast<uint64_t>(measured);

  // Checked on the length alone, so a member that is too large is refused before it is loaded.
  core::Status fits = bios::CheckMemberFits(copy, length);
  if (!fits) {
    member.reset();
    PrintNoSpace(fits.error(), names.bios_name);
    RemoveTempFile(names.work_name);
    return fits.error().code == core::ErrorCode::kOverSizeLimit ? InsertionOutcome::kOverSizeLimit
                                                                : InsertionOutcome::kNoRoom;
  }

  // This mode keeps the content already written; a mode that truncates would lose everything
  // outside the logo.
  FilePtr work(std::fopen(names.work_name.c_str(), "r+b"));
  if (!work) WorkCopyNotOpened(names);
  std::vector<uint8_t> bytes;
  if (std::fseek(member.get(), 0, SEEK_SET) != 0) {
    WorkCopyFailure(names, "read the member for", errno);
  }
  // The member file changed under us when its bytes are not the ones that were measured.
  if (!ReadInto(member.get(), bytes, length)) WorkCopyFailure(names, "read the member for", errno);
  // A short read at the end of the file sets no error number, so EIO stands in for one.
  if (bytes.size() != length) WorkCopyFailure(names, "read the member for", EIO);
  member.reset();
  // The member was measured to fit.
  if (!bios::PlaceLogoMember(copy, bytes)) WorkCopyFailure(names, "write", EINVAL);
  // The member's trailer, the last of the bytes written below, keeps the image's sum.
  (void)bios::KeepImageSum(copy);

  // Taken from copy.bytes and not from `bytes`, because KeepImageSum may have changed the placed
  // member.
  std::span<const uint8_t> placed(copy.bytes.data() + copy.logo_pos, bytes.size());
  if (fseeko(work.get(), static_cast<off_t>(copy.logo_pos), SEEK_SET) != 0 ||
      !WriteAll(work.get(), placed) || std::fclose(work.release()) != 0) {
    WorkCopyFailure(names, "write", errno);
  }

  // The stream was closed above, so the read-back sees the finished file. A null logo_data skips
  // the check.
  if (input.logo_data != nullptr &&
      !WorkingCopyGivesBack(names, *input.logo_data, copy.image_sum)) {
    PrintInternalCheckFailed(names.bios_name);
    RemoveTempFile(names.work_name);
    EndRun(1);
  }

  if (!ReplaceFile(names.bios_name, names.work_name, input.original)) {
    RemoveTempFile(names.work_name);
    EndRun(1);
  }
  PrintInserted();
  return InsertionOutcome::kInserted;
}

void SetDecodedLogoHookForTesting(DecodedLogoHook hook) {
  g_decoded_logo_hook = hook;
}

void SetReadBackHookForTesting(ReadBackHook hook) {
  g_read_back_hook = hook;
}

// KeepImageSum gives the position of the one byte it changed, or nothing. At position 500, just
// byte 500 of the file is rewritten. The read-back check runs in both cases.
void KeepSumOfClearedCopy(const ChangeNames& names, bios::WorkingCopy& copy) {
  std::optional<uint64_t> at = bios::KeepImageSum(copy);
  if (at) {
    FilePtr work(std::fopen(names.work_name.c_str(), "r+b"));
    if (!work) WorkCopyNotOpened(names);
    std::span<const uint8_t> balance(copy.bytes.data() + *at, 1);
    if (fseeko(work.get(), static_cast<off_t>(*at), SEEK_SET) != 0 ||
        !WriteAll(work.get(), balance) || std::fclose(work.release()) != 0) {
      WorkCopyFailure(names, "write", errno);
    }
  }
  std::optional<std::vector<uint8_t>> bytes = ReadBack(names);
  if (!bytes || bios::ByteSum8(*bytes) != copy.image_sum) {
    PrintInternalCheckFailed(names.bios_name);
    RemoveTempFile(names.work_name);
    EndRun(1);
  }
}

Extraction ExtractLogoFile(FilePtr image, const std::string& bios_name) {
  const std::vector<uint8_t> bytes = LoadBiosImage(image.get(), bios_name, false);
  image.reset();
  const bios::WalkResult walk = bios::Walk(bytes, bios::WalkMode::kRead);
  PrintWalkFindings(walk, bios_name);
  if (!walk.Clean()) return {};

  Extraction extraction;
  // The name is reserved as a real file before decoding, so the path that returns without a logo
  // has to remove it.
  extraction.name = MakeTempName();
  const core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(bytes, walk);
  if (!logo) {
    if (logo.error().code == core::ErrorCode::kMemberTooLarge) {
      RemoveTempFile(extraction.name);
      PrintLogoTooLarge(bios_name);
      return {ExtractionOutcome::kTooLarge, std::string()};
    }
    // `logo` is dereferenced below, so this call must not return.
    StopReading(CodecMessage(logo.error().code));
  }

  FilePtr output(std::fopen(extraction.name.c_str(), "wb"));
  if (!output) StopReading(kUnableToWriteText);
  if (logo->unknown_method) PrintUnknownMethod(logo->method_byte);
  if (!WriteAll(output.get(), logo->data) || std::fclose(output.release()) != 0) {
    StopReading(kUnableToWriteText);
  }
  extraction.outcome = ExtractionOutcome::kExtracted;
  return extraction;
}

}  // namespace bioslogo::app
