// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/vips_runtime.h"

#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace bioslogo::convert {
namespace {

// Enough for the 640 x 480 work of a logo; libvips's default is one thread a processor.
constexpr unsigned kMaxThreads = 8;

// The libraries never print: libvips's and GLib's warnings about a picture are dropped, the
// failure itself comes back as an error code.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool Start() {
  if (VIPS_INIT("bioslogo") != 0) return false;
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), DropMessage, nullptr);
  // A cached operation could hand one caller's picture to another; nothing is done twice.
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_cache_set_max_files(0);
  if (std::getenv("VIPS_CONCURRENCY") == nullptr) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    vips_concurrency_set(static_cast<int>(threads));
  }
  // No code made at run time (libvips's vector paths compile it into executable memory,
  // which the decoder's box refuses to map).
  vips_vector_set_enabled(FALSE);
  // Every loader shut but the few the decoding names (convert/decode.cpp), and with them
  // any that libvips marks as not for untrusted data; bitmaps are read by the project's own
  // code, so the general loader that reads them through another library stays shut too.
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* open : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",
                           "VipsForeignLoadWebp", "VipsForeignLoadTiff", "VipsForeignLoadHeif"}) {
    vips_operation_block_set(open, FALSE);
  }
  return true;
}

}  // namespace

bool StartVips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] { started = Start(); });
  return started;
}

void ClearVipsError() {
  vips_error_clear();
}

}  // namespace bioslogo::convert
