#include "bios/logo_extraction.h"

#include "app/member_files.h"

namespace bioslogo {

std::string ExtractLogo(FilePtr image, const WalkNames& names, WalkResult* walk) {
  WalkNames read_names{names.bios_name, std::string(), names.program_path};
  WalkResult result = WalkModules(image.get(), read_names);
  image.reset();
  if (walk != nullptr) *walk = result;
  if (result.walk_header_error || result.walk_no_logo) return std::string();

  std::string extract_name = MakeTempName();
  app::UnpackMemberToFile(names.bios_name, result.logo_pos, extract_name);
  return extract_name;
}

}  // namespace bioslogo
