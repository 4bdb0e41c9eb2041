// The bitmap file of an insertion: its check, the expansion of an RLE8 file into an
// uncompressed copy, and its conversion into the logo data file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace bioslogo {

// Checks the bitmap file, in this order: it opens; "BM" (unless /n); the pixel offset lies
// in the file; 8 bits per pixel; an RLE8 file is expanded into a temporary copy; at most
// 480 lines; at most 640 columns; the colour table lies before the pixels. An accepted
// bitmap is converted (with /s and the run's LogoPlacement) into a fresh temporary file,
// whose name is returned. Every rejection prints its message and ends the run: exit 1 when
// the file cannot be opened, 0 otherwise; no temporary file of the check remains.
std::string CheckBitmap(const std::string& bmp_name, const RunOptions& options);

// The uncompressed copy of a loaded RLE8 bitmap: the first bfOffBits bytes with bfSize,
// biSizeImage and biCompression set, then the decoded rows. The copy ends where the last
// decoded pixel went; rows the data leaves out (after a delta escape or an early end) are
// missing. Pixels are kept only inside the stored rows 0 to height - 1 (and within the
// first 640 x 480 bytes of them, which covers every picture the check accepts). Nothing
// when bfOffBits does not lie between the headers and the end of the data.
std::optional<std::vector<uint8_t>> ExpandRle8Data(const std::vector<uint8_t>& source);

// Writes the uncompressed copy of the RLE8 bitmap file `source` into `destination`, which
// it creates ("Not open file %s" and exit 1 when it cannot). False, with the destination
// left empty, when the source's pixel offset does not lie in it.
bool ExpandRle8Bitmap(const std::string& source, const std::string& destination);

}  // namespace bioslogo
