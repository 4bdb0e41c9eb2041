// biostool pack INPUT MEMBER_FILE NAME: the member file that the member writer makes of
// INPUT for the member name NAME, with the member writer's console output.
#include <string>

#include "app/file_util.h"
#include "app/member_files.h"
#include "app/temp_files.h"
#include "tools/biostool.h"
#include "tools/modern.h"

namespace bioslogo {

int BiostoolPack(int argc, char** argv, bool force) {
  if (argc != 3) return -1;
  std::string input = argv[0];
  const std::string target = argv[1];
  const std::string name = argv[2];
  if (tools::KeepsExisting(target, force)) return 1;
  std::string member_file;
  app::PackMemberToFile(input, member_file, name);
  if (input.empty()) {
    RemoveTempFile(member_file);
    return 1;
  }
  return ReplaceFile(target, member_file) ? 0 : 1;
}

}  // namespace bioslogo
