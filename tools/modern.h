// biostool's modern subcommands over the engine: insert, clear, get, show, info and the
// JSON walk. Each returns the exit code: 0 success, 1 failure (one line on standard error
// naming the file and the reason; nothing on standard output).
#pragma once

#include <string>
#include <vector>

namespace bioslogo::tools {

struct InsertArgs {
  std::string image;
  std::string picture;
  std::string placement = "f0";
  bool gray = false;
  std::string output;
  bool quiet = false;
};
int RunInsert(const InsertArgs& args);

int RunClear(const std::string& image, const std::string& output);

int RunGet(const std::string& image, const std::string& out, bool force);

int RunShow(const std::vector<std::string>& images);

int RunInfo(const std::string& image, bool json);

int RunWalkJson(const std::string& image);

}  // namespace bioslogo::tools
