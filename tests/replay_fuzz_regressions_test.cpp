// The committed fuzz regression inputs of the command line, the codec, the module walk and
// the bitmap check, replayed through the entry functions of their fuzz targets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_bitmap_check.h"
#include "fuzz/fuzz_command_line.h"
#include "fuzz/fuzz_convert_decode.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_lh5_encoder.h"
#include "fuzz/fuzz_module_walk.h"
#include "fuzz/fuzz_unpack_member.h"
#include "support/regression_replay.h"

namespace bioslogo {
namespace {

using testing::ReplayFuzzRegressions;
using testing::ScratchDir;
using Input = std::vector<uint8_t>;

// Feeds stored inputs back into the fuzz entry functions, one test per target.
// ReplayFuzzRegressions receives the target's name and a callback, and passes the callback the
// bytes of an input and a ScratchDir, which these targets leave unused. The tests hold no
// expectations of their own, so a failure has to come from the helper or the entry function.
TEST(FuzzRegressions, CommandLine) {
  ReplayFuzzRegressions("fuzz_command_line", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzCommandLine(data.data(), data.size());
  });
}

TEST(FuzzRegressions, ConvertDecode) {
  // An input may be empty; `data()` can then be null, so the entry function must look at the size
  // first.
  ReplayFuzzRegressions("fuzz_convert_decode", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzConvertDecode(data.data(), data.size());
  });
}

TEST(FuzzRegressions, Engine) {
  ReplayFuzzRegressions("fuzz_engine", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzEngine(data.data(), data.size());
  });
}

TEST(FuzzRegressions, UnpackMember) {
  ReplayFuzzRegressions("fuzz_unpack_member", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzUnpackMember(data.data(), data.size());
  });
}

TEST(FuzzRegressions, Lh5Encoder) {
  // One encoder serves all inputs of the replay, so state left by one input could affect the next.
  // It is created outside the callback, which borrows it by reference, and lives until the test
  // ends.
  auto encoder = std::make_unique<lzh::Lh5Encoder>();
  ReplayFuzzRegressions("fuzz_lh5_encoder", [&](const Input& data, const ScratchDir&) {
    fuzz::FuzzLh5Encoder(*encoder, data.data(), data.size());
  });
}

TEST(FuzzRegressions, ModuleWalk) {
  ReplayFuzzRegressions("fuzz_module_walk", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzModuleWalk(data.data(), data.size());
  });
}

TEST(FuzzRegressions, BitmapCheck) {
  ReplayFuzzRegressions("fuzz_bitmap_check", [](const Input& data, const ScratchDir&) {
    fuzz::FuzzBitmapCheck(data.data(), data.size());
  });
}

}  // namespace
}  // namespace bioslogo
