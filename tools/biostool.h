// biostool's convert, which parses its own options (tools/convert.cpp).
#pragma once

namespace bioslogo {

int BiostoolConvert(int argc, char** argv);  // convert INPUT OUTPUT.bmp [options]

}  // namespace bioslogo
