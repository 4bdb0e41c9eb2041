// SPDX-License-Identifier: GPL-3.0-or-later
/* A library for LD_PRELOAD that makes the reading of one file fail as a bad disk does: the
 * bytes before an offset read as usual, and a read that reaches that offset fails with EIO.
 *
 *   BIOSLOGO_READ_FAULT_PATH   the file (matched by device and inode, so any name of it
 *                              counts; the file as it was when the program started)
 *   BIOSLOGO_READ_FAULT_AFTER  the offset: the number of bytes that still read
 *
 * read(), __read_chk(), pread(), fread(), __fread_chk(), fgetc() and getc() are covered; a
 * stream that meets the fault gets its error indicator set, as a failing read sets it.
 *
 * It also makes the opening of files that do not exist yet when the program starts (its
 * temporary files) fail as for a file the user may not read:
 *
 *   BIOSLOGO_OPEN_FAULT_PREFIX  fopen(), fopen64(), open() and open64() of a file whose
 *                               name (the last part of the path) begins with this fail
 *                               with EACCES ...
 *   BIOSLOGO_OPEN_FAULT_MODE    ... when the mode is exactly this one (for open(), the
 *                               mode of fopen that its flags stand for: "rb", "r+b", "wb")
 *
 * And it lets another program write into a file while a run edits it: at the program's
 * first fsync() (the run has read its input and is making its result durable), a child
 * process changes one byte of the file, and the program goes on once the child has ended.
 *
 *   BIOSLOGO_WRITE_AT_FSYNC_PATH       the file
 *   BIOSLOGO_WRITE_AT_FSYNC_OFFSET     the byte changed (it becomes its value plus one)
 *   BIOSLOGO_WRITE_AT_FSYNC_KEEP_TIME  when set, the child puts the file's times back
 *
 * And it makes a name appear while the program runs, as another program would make it,
 * once, at a point of the run:
 *
 *   BIOSLOGO_APPEAR_AT    open: the program's first open() (it begins to read its inputs);
 *                         fsync: its first fsync() (its new file is complete beside the name)
 *   BIOSLOGO_APPEAR_PATH  the name
 *   BIOSLOGO_APPEAR_KIND  fifo (a FIFO), file (a regular file holding "newcomer"),
 *                         link:TARGET (a symbolic link to TARGET), or rename:SOURCE (the file
 *                         SOURCE renamed to the name, over whatever has it)
 *
 * And it stands for a file system whose rename takes no flags:
 *
 *   BIOSLOGO_RENAME_WITHOUT_FLAGS  when set, renameat2() with flags fails with EINVAL
 *   BIOSLOGO_NO_HARD_LINKS         when set, link() fails with EPERM
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static int g_armed = 0;
static dev_t g_device;
static ino_t g_inode;
static off_t g_after = 0;

__attribute__((constructor)) static void ArmFault(void) {
  const char* path = getenv("BIOSLOGO_READ_FAULT_PATH");
  const char* after = getenv("BIOSLOGO_READ_FAULT_AFTER");
  struct stat st;
  if (path == NULL || after == NULL || stat(path, &st) != 0) return;
  g_device = st.st_dev;
  g_inode = st.st_ino;
  g_after = (off_t)strtoll(after, NULL, 0);
  g_armed = 1;
}

/* Whether `fd` is the file, and the file reaches past the fault (a file that ends before
 * the offset reads to its end as usual). */
static int IsFaulty(int fd) {
  struct stat st;
  return g_armed && fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == g_device &&
         st.st_ino == g_inode && st.st_size > g_after;
}

static void* Next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) abort();
  return f;
}

/* The bytes of a read of `count` at `position` that lie before the fault. */
static size_t Allowed(off_t position, size_t count) {
  if (position >= g_after) return 0;
  uint64_t left = (uint64_t)(g_after - position);
  return left < count ? (size_t)left : count;
}

static void FailStream(FILE* stream) {
  stream->_flags |= _IO_ERR_SEEN;
  errno = EIO;
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*real)(int, void*, size_t) = NULL;
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))Next("read");
  if (count > 0 && IsFaulty(fd)) {
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position >= 0) {
      size_t allowed = Allowed(position, count);
      if (allowed == 0) {
        errno = EIO;
        return -1;
      }
      count = allowed;
    }
  }
  return real(fd, buffer, count);
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_size) {
  if (count > buffer_size) abort();
  return read(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t position) {
  static ssize_t (*real)(int, void*, size_t, off_t) = NULL;
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t, off_t))Next("pread");
  if (count > 0 && IsFaulty(fd)) {
    size_t allowed = Allowed(position, count);
    if (allowed == 0) {
      errno = EIO;
      return -1;
    }
    count = allowed;
  }
  return real(fd, buffer, count, position);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static size_t (*real)(void*, size_t, size_t, FILE*) = NULL;
  if (real == NULL) real = (size_t(*)(void*, size_t, size_t, FILE*))Next("fread");
  if (size == 0 || count == 0 || !IsFaulty(fileno(stream))) {
    return real(buffer, size, count, stream);
  }
  off_t position = ftello(stream);
  if (position < 0) return real(buffer, size, count, stream);
  size_t wanted = size * count;
  size_t allowed = Allowed(position, wanted);
  size_t got = allowed > 0 ? real(buffer, 1, allowed, stream) : 0;
  if (got == allowed && allowed < wanted) FailStream(stream);
  return got / size;
}

size_t __fread_chk(void* buffer, size_t buffer_size, size_t size, size_t count, FILE* stream) {
  if (size != 0 && count > buffer_size / size) abort();
  return fread(buffer, size, count, stream);
}

static int FaultyByte(FILE* stream) {
  if (!IsFaulty(fileno(stream))) return 0;
  off_t position = ftello(stream);
  if (position < 0 || position < g_after) return 0;
  FailStream(stream);
  return 1;
}

int fgetc(FILE* stream) {
  static int (*real)(FILE*) = NULL;
  if (real == NULL) real = (int (*)(FILE*))Next("fgetc");
  return FaultyByte(stream) ? EOF : real(stream);
}

int getc(FILE* stream) {
  static int (*real)(FILE*) = NULL;
  if (real == NULL) real = (int (*)(FILE*))Next("getc");
  return FaultyByte(stream) ? EOF : real(stream);
}

static int IsOpenFault(const char* path, const char* mode) {
  const char* prefix = getenv("BIOSLOGO_OPEN_FAULT_PREFIX");
  const char* faulty_mode = getenv("BIOSLOGO_OPEN_FAULT_MODE");
  if (prefix == NULL || faulty_mode == NULL || path == NULL || mode == NULL) return 0;
  const char* slash = strrchr(path, '/');
  const char* name = slash == NULL ? path : slash + 1;
  return strncmp(name, prefix, strlen(prefix)) == 0 && strcmp(mode, faulty_mode) == 0;
}

FILE* fopen(const char* path, const char* mode) {
  static FILE* (*real)(const char*, const char*) = NULL;
  if (real == NULL) real = (FILE * (*)(const char*, const char*)) Next("fopen");
  if (IsOpenFault(path, mode)) {
    errno = EACCES;
    return NULL;
  }
  return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  static FILE* (*real)(const char*, const char*) = NULL;
  if (real == NULL) real = (FILE * (*)(const char*, const char*)) Next("fopen64");
  if (IsOpenFault(path, mode)) {
    errno = EACCES;
    return NULL;
  }
  return real(path, mode);
}

/* The fopen mode that the flags of an open() stand for. */
static const char* ModeOfFlags(int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY) return "rb";
  if ((flags & O_ACCMODE) == O_RDWR && (flags & O_TRUNC) == 0) return "r+b";
  if ((flags & O_ACCMODE) == O_WRONLY && (flags & O_TRUNC) != 0) return "wb";
  return "";
}

/* The name that appears, once, when the run reaches `point`. */
static void Appear(const char* point) {
  static int done = 0;
  const char* at = getenv("BIOSLOGO_APPEAR_AT");
  const char* path = getenv("BIOSLOGO_APPEAR_PATH");
  const char* kind = getenv("BIOSLOGO_APPEAR_KIND");
  if (done || at == NULL || path == NULL || kind == NULL || strcmp(at, point) != 0) return;
  done = 1;
  unsetenv("BIOSLOGO_APPEAR_AT"); /* not again in a program that this one starts */
  int made = -1;
  if (strcmp(kind, "fifo") == 0) {
    made = mkfifo(path, 0644);
  } else if (strcmp(kind, "file") == 0) {
    int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open");
    int fd = real_open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    made = fd >= 0 && write(fd, "newcomer", 8) == 8 && close(fd) == 0 ? 0 : -1;
  } else if (strncmp(kind, "link:", 5) == 0) {
    made = symlink(kind + 5, path);
  } else if (strncmp(kind, "rename:", 7) == 0) {
    made = rename(kind + 7, path);
  }
  if (made != 0) abort(); /* a test that cannot make its newcomer tests nothing */
}

static int OpenWith(const char* symbol, const char* path, int flags, va_list args) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next(symbol);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
  Appear("open");
  if (IsOpenFault(path, ModeOfFlags(flags))) {
    errno = EACCES;
    return -1;
  }
  return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open64", path, flags, args);
  va_end(args);
  return fd;
}

/* The other program's write, once. */
static void WriteFromAnotherProcess(void) {
  static int done = 0;
  const char* path = getenv("BIOSLOGO_WRITE_AT_FSYNC_PATH");
  const char* offset = getenv("BIOSLOGO_WRITE_AT_FSYNC_OFFSET");
  if (done || path == NULL || offset == NULL) return;
  done = 1;
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path, O_RDWR);
    struct stat st;
    unsigned char byte;
    off_t at = (off_t)strtoll(offset, NULL, 0);
    if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, &byte, 1, at) != 1) _exit(1);
    byte = (unsigned char)(byte + 1);
    if (pwrite(fd, &byte, 1, at) != 1) _exit(1);
    if (getenv("BIOSLOGO_WRITE_AT_FSYNC_KEEP_TIME") != NULL) {
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (futimens(fd, times) != 0) _exit(1);
    }
    _exit(close(fd) == 0 ? 0 : 1);
  }
  if (child > 0) waitpid(child, NULL, 0);
}

int fsync(int fd) {
  static int (*next)(int) = NULL;
  if (next == NULL) next = (int (*)(int))Next("fsync");
  WriteFromAnotherProcess();
  Appear("fsync");
  return next(fd);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static int (*next)(int, const char*, int, const char*, unsigned int) = NULL;
  if (next == NULL)
    next = (int (*)(int, const char*, int, const char*, unsigned int))Next("renameat2");
  if (flags != 0 && getenv("BIOSLOGO_RENAME_WITHOUT_FLAGS") != NULL) {
    errno = EINVAL;
    return -1;
  }
  return next(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  static int (*next)(const char*, const char*) = NULL;
  if (next == NULL) next = (int (*)(const char*, const char*))Next("link");
  if (getenv("BIOSLOGO_NO_HARD_LINKS") != NULL) {
    errno = EPERM;
    return -1;
  }
  return next(from, to);
}
