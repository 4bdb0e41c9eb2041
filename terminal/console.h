// SPDX-License-Identifier: GPL-3.0-or-later
// The text console: messages, keys, pauses and the screen mode.
//
// Messages go to standard output, the codec's progress and diagnostics to standard error.
// Keys come from standard input: from a terminal they are read one at a time in raw mode;
// from a pipe or file a key is the next byte, and the end of the input reads as kNoKey.
// The screen modes map onto the terminal: any mode but 3 is the terminal's alternate
// screen, mode 3 the normal screen, so returning to text brings back what stood there.
// When standard output is not a terminal the mode is only tracked.
#pragma once

#include <cstdio>

namespace bioslogo::terminal {

constexpr int kEscKey = 27;
// What a key read gives at the end of a non-terminal input: not Esc, not an answer.
constexpr int kNoKey = -1;
constexpr int kTextMode = 3;

FILE* OutStream();
FILE* ErrStream();
// Redirects messages and diagnostics (tests capture them this way). nullptr restores the
// standard streams.
void SetConsoleStreams(FILE* out, FILE* err);

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintErr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last byte that the messages (Print and the echo of keys) wrote, or -1 before the
// first: whether the text on the screen ends with a line end. The preview's drawing on the
// alternate screen does not count.
int LastMessageByte();

// Key input. By default standard input; tests may hand in another descriptor.
void SetKeyInput(int fd);
bool KeyInputIsTerminal();
// Reads one key without echo. Flushes pending output first.
int ReadKey();
// Reads one key and echoes it to standard output. kNoKey at the end of the input.
int ReadKeyWithEcho();
// Drops keys typed ahead (a terminal only; a pipe's bytes are answers).
void DiscardWaitingKeys();
void PauseMs(int milliseconds);

bool OutputIsTerminal();
int GetVideoMode();
void SetVideoMode(int mode);
// Back to text mode 3 unless the console is in mode 3 already.
void RestoreTextMode();

// Leaves raw key mode and the alternate screen; used at every end of the program.
void RestoreTerminal();
// The same, using only async-signal-safe calls.
void RestoreTerminalFromSignal();

}  // namespace bioslogo::terminal
