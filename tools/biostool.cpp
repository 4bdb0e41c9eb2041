// biostool: the companion of bioslogo for looking into members, images and logos.
#include "tools/biostool.h"

#include <cstdio>
#include <cstring>

#include "app/run_end.h"
#include "app/temp_files.h"

namespace {

void PrintUsage() {
  std::fputs(
      "Usage: biostool pack INPUT MEMBER_FILE NAME\n"
      "       biostool unpack IMAGE OFFSET OUTPUT\n"
      "       biostool walk IMAGE [--insertion]\n"
      "       biostool render LOGO_DATA OUT.png [NAME]\n"
      "       biostool view LOGO_DATA [NAME]\n"
      "       biostool sample BIOS_OUT BMP_OUT\n"
      "       biostool convert INPUT OUTPUT.bmp [options] (--help for them)\n",
      stdout);
}

struct Command {
  const char* name;
  int (*run)(int, char**);
};

const Command kCommands[] = {
    {"pack", bioslogo::BiostoolPack},       {"unpack", bioslogo::BiostoolUnpack},
    {"walk", bioslogo::BiostoolWalk},       {"render", bioslogo::BiostoolRender},
    {"view", bioslogo::BiostoolView},       {"sample", bioslogo::BiostoolSample},
    {"convert", bioslogo::BiostoolConvert},
};

}  // namespace

int main(int argc, char** argv) {
  bioslogo::InstallSignalCleanup();
  if (argc < 2) {
    PrintUsage();
    return 1;
  }
  int code = -1;
  try {
    for (const Command& c : kCommands) {
      if (std::strcmp(argv[1], c.name) == 0) code = c.run(argc - 2, argv + 2);
    }
  } catch (const bioslogo::RunEnded& end) {
    code = end.code;
  }
  bioslogo::EndOfRunCleanup();
  if (code == -1) {
    PrintUsage();
    code = 1;
  }
  if (std::fflush(stdout) != 0) code = 1;
  return code;
}
