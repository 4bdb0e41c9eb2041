// SPDX-License-Identifier: GPL-3.0-or-later
// The one start of libvips for the layer, made safe for pictures from anywhere: no operation
// cache, a bounded number of worker threads, warnings kept off the console, no code made at
// run time, and every loader blocked but those of the kinds that are read. Private to the
// layer.
#pragma once

namespace bioslogo::convert {

// Starts libvips once per process (later calls return the first answer). False when it
// cannot start.
bool StartVips();

// Forgets what libvips has written to its error buffer (a failed call leaves text there).
void ClearVipsError();

}  // namespace bioslogo::convert
