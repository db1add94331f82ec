#include "driver/WordReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whitespace of the "C" locale, which is what "%s" skips.
bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

const char *KindOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

void NoteSkipped(const char *name, const char *why) {
  std::fprintf(stderr, "stringtree_driver: %s is skipped: %s\n", name, why);
}

} // namespace

FILE *OpenWordFile(const char *name) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the kind
  // of file is then checked on the descriptor itself, so it cannot change
  // between the check and the read.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      NoteSkipped(name, std::strerror(errno));
    }
    return nullptr;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    NoteSkipped(name, std::strerror(errno));
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    NoteSkipped(name, KindOf(status.st_mode));
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE *file = fdopen(fd, "r");
  if (file == nullptr && errno == ENOMEM) {
    close(fd);
    throw std::bad_alloc();
  }
  if (file == nullptr) {
    NoteSkipped(name, std::strerror(errno));
    close(fd);
  }
  return file;
}

bool ReadWord(FILE *file, WorkBuffer &buffer) {
  int c = getc_unlocked(file);
  while (c != EOF && IsSpace(c)) {
    c = getc_unlocked(file);
  }
  if (c == EOF) {
    return false;
  }
  int length = 0;
  for (; c != EOF && !IsSpace(c); c = getc_unlocked(file)) {
    if (length < kWorkBufferSize - 1) {
      buffer[length++] = static_cast<char>(c);
    }
  }
  buffer[length] = '\0';
  return true;
}
