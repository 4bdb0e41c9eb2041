// SPDX-License-Identifier: GPL-3.0-or-later
// Work that reports as it goes: the encoder tells its observer when a window step is done
// (bioslogo writes a '.' to standard error then) and when the Huffman code of a block had to
// be limited to 16 bits (bioslogo writes "17"). Other callers pass nothing and hear nothing.
#pragma once

namespace bioslogo::core {

class PackObserver {
 public:
  virtual ~PackObserver() = default;
  // One 8 KiB window step of the input is done.
  virtual void OnWindowStep() {}
  // A code of a block was longer than 16 bits and has been shortened.
  virtual void OnLengthLimited() {}
};

}  // namespace bioslogo::core
