// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

namespace bioslogo::terminal {
namespace {

// Null stands for the standard stream, looked up at each use, so passing null to SetConsoleStreams
// undoes a redirection.
FILE* g_out = nullptr;
FILE* g_err = nullptr;
int g_key_fd = STDIN_FILENO;
int g_video_mode = kTextMode;
// The last byte that the messages wrote to their stream, -1 before the first.
int g_last_message_byte = -1;
// Set while the alternate screen is shown on the terminal.
volatile sig_atomic_t g_alternate_screen = 0;
// The terminal's own settings while a raw key read is in progress.
struct termios g_saved_termios;
// Set after g_saved_termios has been filled, because RestoreTerminalFromSignal puts that struct
// back whenever this is nonzero.
volatile sig_atomic_t g_termios_saved = 0;

const char kEnterAlternate[] = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l";
const char kLeaveAlternate[] = "\x1b[?25h\x1b[?1049l";

// Uses bare write so that the signal path may call it too. write can take only part of the text,
// hence the loop; an interrupted call is repeated, and after another error the rest is dropped.
void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

bool WaitForInput(int timeout_ms) {
  struct pollfd p = {g_key_fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN) != 0;
}

// The end of the input and a read error both give kNoKey; a byte is 0 to 255, so it cannot be
// mistaken for that -1.
int ReadByte() {
  unsigned char c;
  for (;;) {
    ssize_t n = read(g_key_fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return kNoKey;
  }
}

// One key from the terminal in raw mode. The bytes of a function key's escape sequence
// arrive together; they make one key that is not Esc.
int ReadTerminalKey() {
  struct termios raw;
  // Without settings to put back later the mode is left alone, and the flag stays 0.
  if (tcgetattr(g_key_fd, &g_saved_termios) != 0) return ReadByte();
  g_termios_saved = 1;
  raw = g_saved_termios;
  // Without ICANON a key arrives before Enter is pressed. ISIG is not touched, so Ctrl-C still
  // raises its signal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(g_key_fd, TCSANOW, &raw);
  int key = ReadByte();
  // A lone Esc is followed by nothing within 30 ms. Cursor up sends 27, '[', 'A': the 27 is read
  // here, the other two are drained until 5 ms pass in silence, and the key becomes 0, which is
  // neither kEscKey nor kNoKey.
  if (key == kEscKey && WaitForInput(30)) {
    while (WaitForInput(5)) ReadByte();
    key = 0;
  }
  tcsetattr(g_key_fd, TCSANOW, &g_saved_termios);
  g_termios_saved = 0;
  return key;
}

}  // namespace

FILE* OutStream() {
  return g_out != nullptr ? g_out : stdout;
}
FILE* ErrStream() {
  return g_err != nullptr ? g_err : stderr;
}

void SetConsoleStreams(FILE* out, FILE* err) {
  g_out = out;
  g_err = err;
}

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // Most messages fit the buffer on the stack; a longer one (a long name) is formatted again
  // into one that fits.
  char buffer[512];
  // The result is the full length without the terminator: 511 fits the buffer, 512 takes the
  // longer path. This call uses up args, so the second formatting needs the copy.
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length > 0) {
    const size_t size = static_cast<size_t>(length);
    if (size < sizeof buffer) {
      std::fwrite(buffer, 1, size, OutStream());
      g_last_message_byte = static_cast<unsigned char>(buffer[size - 1]);
    } else {
      std::string text(size + 1, '\0');
      std::vsnprintf(text.data(), text.size(), format, again);
      std::fwrite(text.data(), 1, size, OutStream());
      g_last_message_byte = static_cast<unsigned char>(text[size - 1]);
    }
  }
  va_end(again);
  va_end(args);
}

void PrintErr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(ErrStream(), format, args);
  va_end(args);
}

int LastMessageByte() {
  return g_last_message_byte;
}

void SetKeyInput(int fd) {
  g_key_fd = fd;
}

bool KeyInputIsTerminal() {
  return isatty(g_key_fd) != 0;
}

int ReadKey() {
  std::fflush(OutStream());
  return KeyInputIsTerminal() ? ReadTerminalKey() : ReadByte();
}

int ReadKeyWithEcho() {
  int key = ReadKey();
  if (key != kNoKey) {
    std::fputc(key, OutStream());
    g_last_message_byte = static_cast<unsigned char>(key);
    std::fflush(OutStream());
  }
  return key;
}

void DiscardWaitingKeys() {
  if (KeyInputIsTerminal()) tcflush(g_key_fd, TCIFLUSH);
}

void PauseMs(int milliseconds) {
  std::fflush(OutStream());
  // 1500 ms becomes 1 s and 500,000,000 ns. nanosleep stores the time left in t, so a pause cut
  // short by a signal goes on instead of starting over.
  struct timespec t = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

bool OutputIsTerminal() {
  return OutStream() == stdout && isatty(STDOUT_FILENO) != 0;
}

int GetVideoMode() {
  return g_video_mode;
}

void SetVideoMode(int mode) {
  if (OutputIsTerminal()) {
    // WriteAll bypasses the stdio buffer; text still waiting there would otherwise appear on the
    // wrong screen.
    std::fflush(stdout);
    // The flag limits the sequences to real changes between text and graphics; going from one
    // graphics mode to another sends nothing.
    if (mode != kTextMode && !g_alternate_screen) {
      WriteAll(STDOUT_FILENO, kEnterAlternate, sizeof kEnterAlternate - 1);
      g_alternate_screen = 1;
    } else if (mode == kTextMode && g_alternate_screen) {
      WriteAll(STDOUT_FILENO, kLeaveAlternate, sizeof kLeaveAlternate - 1);
      g_alternate_screen = 0;
    }
  }
  g_video_mode = mode;
}

void RestoreTextMode() {
  if (GetVideoMode() != kTextMode) SetVideoMode(kTextMode);
}

void RestoreTerminal() {
  // fflush is not async-signal-safe, so it stands here and not in the function that signal
  // handlers use.
  std::fflush(stdout);
  RestoreTerminalFromSignal();
  g_video_mode = kTextMode;
}

void RestoreTerminalFromSignal() {
  if (g_termios_saved) {
    tcsetattr(g_key_fd, TCSANOW, &g_saved_termios);
    g_termios_saved = 0;
  }
  if (g_alternate_screen) {
    WriteAll(STDOUT_FILENO, kLeaveAlternate, sizeof kLeaveAlternate - 1);
    g_alternate_screen = 0;
  }
}

}  // namespace bioslogo::terminal
