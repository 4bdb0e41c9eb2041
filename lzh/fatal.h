// The codec's fatal stops: the message and a line break on standard output, exit code 1.
// The reading side first returns the screen to text mode; the writing side leaves it.
#pragma once

namespace bioslogo {

[[noreturn]] void DecoderFatal(const char* message);
[[noreturn]] void EncoderFatal(const char* message);

}  // namespace bioslogo
