// The companion tool's subcommands; each gets the arguments after its own name.
#pragma once

namespace bioslogo::app {}

namespace bioslogo {

// The programs stand on app/: its names are theirs.
using namespace app;  // NOLINT(google-build-using-namespace)

// `force`: an existing output file is replaced; without it, it is kept and the command fails.
int BiostoolPack(int argc, char** argv, bool force);    // pack INPUT MEMBER_FILE NAME
int BiostoolUnpack(int argc, char** argv, bool force);  // unpack IMAGE OFFSET OUTPUT
int BiostoolWalk(int argc, char** argv);                // walk IMAGE [--insertion]
int BiostoolRender(int argc, char** argv, bool force);  // render LOGO_DATA OUT.png [NAME]
int BiostoolView(int argc, char** argv);                // view LOGO_DATA [NAME]
int BiostoolSample(int argc, char** argv, bool force);  // sample BIOS_OUT BMP_OUT
int BiostoolConvert(int argc, char** argv);             // convert INPUT OUTPUT.bmp [options]

}  // namespace bioslogo
