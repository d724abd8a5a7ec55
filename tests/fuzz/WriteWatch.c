// The C library's calls that create, change, rename, link or remove a file by name, each passed
// to skarvel_fuzz_check_write() (FuzzSupport.cpp) before the C library's own function runs.
// The fuzz targets are linked with -rdynamic, so that these definitions also take the calls that
// libstdc++ (file streams, std::filesystem) makes. Written in C: the C++ headers declare several
// of these functions noexcept, which a C++ definition could not repeat portably.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Gets the name of the intercepted call, the directory descriptor the path is relative to
// (AT_FDCWD for calls that take none) and the path exactly as the caller gave it; each wrapper
// below calls it before it forwards the call.
void skarvel_fuzz_check_write(const char* op, int dirfd, const char* path);

// The C library's own function, looked up once.
#define REAL(type, name)                                               \
  ({                                                                   \
    static void* symbol_;                                              \
    void* found_ = __atomic_load_n(&symbol_, __ATOMIC_ACQUIRE);        \
    if (found_ == NULL) {                                              \
      found_ = real_symbol(#name);                                     \
      __atomic_store_n(&symbol_, found_, __ATOMIC_RELEASE);            \
    }                                                                  \
    (type) found_;                                                     \
  })

// Backs the REAL macro, which keeps one static pointer per use site; the atomic load and store let
// two threads race on the first call and only ever store the same address. RTLD_NEXT finds the
// next definition after this object in the search order, so the lookup reaches the C library's
// function and not the wrapper itself. A missing symbol aborts, because the wrapper would
// otherwise have no function to forward to.
static void* real_symbol(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) abort();
  return symbol;
}

// O_RDONLY is zero, so a plain read open never matches and goes unchecked. O_RDONLY|O_CLOEXEC
// gives 0 and skips the check, while O_RDONLY|O_CREAT gives 1, because creating a file is a change
// even for a read-only descriptor.
static int writes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

// The mode argument is only present when one of these flags asks for it, so the wrappers read it
// only then. O_TMPFILE shares bits with O_DIRECTORY, so the whole mask must match, or a plain
// O_DIRECTORY open would read a variadic argument that was never passed.
static int takes_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Any 'w', 'a' or '+' anywhere in the mode counts as writing. "r" and "rb" go through unchecked,
// while "r+" and "rb+" are checked because '+' opens for update. A NULL mode skips the check, and
// the C library's function still receives it.
static int mode_writes(const char* mode) {
  if (mode == NULL) return 0;
  for (const char* c = mode; *c != '\0'; ++c) {
    if (*c == 'w' || *c == 'a' || *c == '+') return 1;
  }
  return 0;
}

// Reads the optional mode only when takes_mode() says it was passed, and otherwise forwards 0,
// which the C library ignores without O_CREAT or O_TMPFILE. The check runs before the real call,
// so a write open that then fails is still reported. The openat variants below follow the same
// pattern and hand their dirfd to the check.
#define OPEN_LIKE(name)                                                     \
  int name(const char* path, int flags, ...) {                              \
    int mode = 0;                                                           \
    if (takes_mode(flags)) {                                                \
      va_list args;                                                         \
      va_start(args, flags);                                                \
      mode = va_arg(args, int);                                             \
      va_end(args);                                                         \
    }                                                                       \
    if (writes(flags)) skarvel_fuzz_check_write(#name, AT_FDCWD, path);     \
    return REAL(int (*)(const char*, int, ...), name)(path, flags, mode);   \
  }
// #name turns the macro argument into the string the check receives, so it sees "open" or "open64"
// as the caller's name.
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                         \
  int name(int dirfd, const char* path, int flags, ...) {                         \
    int mode = 0;                                                                 \
    if (takes_mode(flags)) {                                                      \
      va_list args;                                                               \
      va_start(args, flags);                                                      \
      mode = va_arg(args, int);                                                   \
      va_end(args);                                                               \
    }                                                                             \
    if (writes(flags)) skarvel_fuzz_check_write(#name, dirfd, path);              \
    return REAL(int (*)(int, const char*, int, ...), name)(dirfd, path, flags, mode); \
  }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

int creat(const char* path, mode_t mode) {
  // creat always creates or truncates, so it is checked whatever the mode.
  skarvel_fuzz_check_write("creat", AT_FDCWD, path);
  return REAL(int (*)(const char*, mode_t), creat)(path, mode);
}

int creat64(const char* path, mode_t mode) {
  skarvel_fuzz_check_write("creat64", AT_FDCWD, path);
  return REAL(int (*)(const char*, mode_t), creat64)(path, mode);
}

// Only writing modes are checked, and a read-only fopen goes straight to the C library.
FILE* fopen(const char* path, const char* mode) {
  if (mode_writes(mode)) skarvel_fuzz_check_write("fopen", AT_FDCWD, path);
  return REAL(FILE * (*)(const char*, const char*), fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (mode_writes(mode)) skarvel_fuzz_check_write("fopen64", AT_FDCWD, path);
  return REAL(FILE * (*)(const char*, const char*), fopen64)(path, mode);
}

// When the mode writes, the path goes to the check even if it is NULL, as it is for a call that
// only changes the mode of the stream.
FILE* freopen(const char* path, const char* mode, FILE* stream) {
  if (mode_writes(mode)) skarvel_fuzz_check_write("freopen", AT_FDCWD, path);
  return REAL(FILE * (*)(const char*, const char*, FILE*), freopen)(path, mode, stream);
}

FILE* freopen64(const char* path, const char* mode, FILE* stream) {
  if (mode_writes(mode)) skarvel_fuzz_check_write("freopen64", AT_FDCWD, path);
  return REAL(FILE * (*)(const char*, const char*, FILE*), freopen64)(path, mode, stream);
}

// Both names are checked, the source first: it leaves its directory just as the destination name
// is created or replaced.
int rename(const char* from, const char* to) {
  skarvel_fuzz_check_write("rename", AT_FDCWD, from);
  skarvel_fuzz_check_write("rename", AT_FDCWD, to);
  return REAL(int (*)(const char*, const char*), rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  skarvel_fuzz_check_write("renameat", fromDir, from);
  skarvel_fuzz_check_write("renameat", toDir, to);
  return REAL(int (*)(int, const char*, int, const char*), renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  skarvel_fuzz_check_write("renameat2", fromDir, from);
  skarvel_fuzz_check_write("renameat2", toDir, to);
  return REAL(int (*)(int, const char*, int, const char*, unsigned int), renameat2)(
      fromDir, from, toDir, to, flags);
}

// Only the new name is checked, because `from` keeps its name and contents.
int link(const char* from, const char* to) {
  skarvel_fuzz_check_write("link", AT_FDCWD, to);
  return REAL(int (*)(const char*, const char*), link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  skarvel_fuzz_check_write("linkat", toDir, to);
  return REAL(int (*)(int, const char*, int, const char*, int), linkat)(fromDir, from, toDir, to,
                                                                         flags);
}

// `target` is only text stored in the link and need not exist, so only the link's own path is
// checked.
int symlink(const char* target, const char* path) {
  skarvel_fuzz_check_write("symlink", AT_FDCWD, path);
  return REAL(int (*)(const char*, const char*), symlink)(target, path);
}

int symlinkat(const char* target, int dirfd, const char* path) {
  skarvel_fuzz_check_write("symlinkat", dirfd, path);
  return REAL(int (*)(const char*, int, const char*), symlinkat)(target, dirfd, path);
}

int unlink(const char* path) {
  skarvel_fuzz_check_write("unlink", AT_FDCWD, path);
  return REAL(int (*)(const char*), unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  skarvel_fuzz_check_write("unlinkat", dirfd, path);
  return REAL(int (*)(int, const char*, int), unlinkat)(dirfd, path, flags);
}

// remove deletes either a file or an empty directory, so it is checked like unlink and rmdir.
int remove(const char* path) {
  skarvel_fuzz_check_write("remove", AT_FDCWD, path);
  return REAL(int (*)(const char*), remove)(path);
}

int rmdir(const char* path) {
  skarvel_fuzz_check_write("rmdir", AT_FDCWD, path);
  return REAL(int (*)(const char*), rmdir)(path);
}

int mkdir(const char* path, mode_t mode) {
  skarvel_fuzz_check_write("mkdir", AT_FDCWD, path);
  return REAL(int (*)(const char*, mode_t), mkdir)(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  skarvel_fuzz_check_write("mkdirat", dirfd, path);
  return REAL(int (*)(int, const char*, mode_t), mkdirat)(dirfd, path, mode);
}

int mknod(const char* path, mode_t mode, dev_t device) {
  skarvel_fuzz_check_write("mknod", AT_FDCWD, path);
  return REAL(int (*)(const char*, mode_t, dev_t), mknod)(path, mode, device);
}

int mkfifo(const char* path, mode_t mode) {
  skarvel_fuzz_check_write("mkfifo", AT_FDCWD, path);
  return REAL(int (*)(const char*, mode_t), mkfifo)(path, mode);
}

// Checked before the length is applied, so a truncate to the current size counts as a write too.
int truncate(const char* path, off_t length) {
  skarvel_fuzz_check_write("truncate", AT_FDCWD, path);
  return REAL(int (*)(const char*, off_t), truncate)(path, length);
}

// A change of permissions counts as a change by name.
int chmod(const char* path, mode_t mode) {
  skarvel_fuzz_check_write("chmod", AT_FDCWD, path);
  return REAL(int (*)(const char*, mode_t), chmod)(path, mode);
}

// `flags` is not examined: every call is checked.
int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
  skarvel_fuzz_check_write("fchmodat", dirfd, path);
  return REAL(int (*)(int, const char*, mode_t, int), fchmodat)(dirfd, path, mode, flags);
}

// The check sees the template with its trailing X's still in place, because the C library fills in
// the final name only inside the real call.
int mkstemp(char* pattern) {
  skarvel_fuzz_check_write("mkstemp", AT_FDCWD, pattern);
  return REAL(int (*)(char*), mkstemp)(pattern);
}

int mkstemp64(char* pattern) {
  skarvel_fuzz_check_write("mkstemp64", AT_FDCWD, pattern);
  return REAL(int (*)(char*), mkstemp64)(pattern);
}

// The flags are not examined, since the call always creates a file.
int mkostemp(char* pattern, int flags) {
  skarvel_fuzz_check_write("mkostemp", AT_FDCWD, pattern);
  return REAL(int (*)(char*, int), mkostemp)(pattern, flags);
}

int mkostemp64(char* pattern, int flags) {
  skarvel_fuzz_check_write("mkostemp64", AT_FDCWD, pattern);
  return REAL(int (*)(char*, int), mkostemp64)(pattern, flags);
}
