#include "tree/file/TemporaryFile.h"

#include "tree/file/FileConstants.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace stringtree::detail {

namespace {

// Gives up on a name taken by another writer after this many.
constexpr int kMaxNameAttempts = 100;
// What follows the target's name in a temporary's, and the digits of its
// writer and of its random part.
constexpr char kTag[] = ".stringtree-tmp.";
constexpr size_t kHexDigits = 16;
// An empty file shows nothing of what it is: one of ours is empty only in
// the moment between its creation and its first bytes, so an empty leftover
// is removed only when it has stayed so this long (seconds).
constexpr std::time_t kEmptyLeftoverAge = 60;

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex(uint64_t value) {
  std::string digits(kHexDigits, '0');
  for (size_t i = kHexDigits; i-- > 0; value >>= 4) {
    digits[i] = "0123456789abcdef"[value & 15];
  }
  return digits;
}

// A part unlikely to repeat, from the system's random source, or else from
// the clock and a count.
uint64_t RandomPart() {
  uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) ==
      static_cast<ssize_t>(sizeof random)) {
    return random;
  }
  static std::atomic<uint64_t> made{0};
  const uint64_t mixed[2] = {
      static_cast<uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()),
      made++};
  return XXH3_64bits(mixed, sizeof mixed);
}

// Each takes its field from the front of rest: 16 lowercase hexadecimal
// digits, one character, a PID in decimal (no leading zero).
bool TakeHex(std::string_view &rest, uint64_t &value) {
  if (rest.size() < kHexDigits) {
    return false;
  }
  for (size_t i = 0; i < kHexDigits; ++i) {
    if (std::strchr("0123456789abcdef", rest[i]) == nullptr) {
      return false;
    }
  }
  std::from_chars(rest.data(), rest.data() + kHexDigits, value, 16);
  rest.remove_prefix(kHexDigits);
  return true;
}
bool TakeChar(std::string_view &rest, char c) {
  if (rest.empty() || rest[0] != c) {
    return false;
  }
  rest.remove_prefix(1);
  return true;
}
bool TakePid(std::string_view &rest, pid_t &pid) {
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || rest[0] == '0' || pid <= 0) {
    return false;
  }
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  return true;
}

struct NameParts {
  uint64_t writer;
  pid_t pid;
};

// rest is what follows "TARGET.stringtree-tmp." in a name: its writer and
// PID when it is WRITER.PID.RANDOM exactly.
std::optional<NameParts> ReadName(std::string_view rest) {
  NameParts parts{};
  uint64_t random = 0;
  if (TakeHex(rest, parts.writer) && TakeChar(rest, '.') &&
      TakePid(rest, parts.pid) && TakeChar(rest, '.') &&
      TakeHex(rest, random) && rest.empty()) {
    return parts;
  }
  return std::nullopt;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether the file name in folder dir is a regular file of this process's
// user holding what a temporary of ours holds: the tree file's magic first,
// or nothing, long enough that its writer died before writing it.
bool HoldsOurBytes(int dir, const char *name) {
  struct stat facts {};
  if (::fstatat(dir, name, &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid()) {
    return false;
  }
  if (facts.st_size == 0) {
    return std::time(nullptr) - facts.st_mtime >= kEmptyLeftoverAge;
  }
  const Descriptor fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  unsigned char head[sizeof file::kMagic];
  return fd.Get() >= 0 &&
         ::pread(fd.Get(), head, sizeof head, 0) ==
             static_cast<ssize_t>(sizeof head) &&
         std::memcmp(head, file::kMagic, sizeof head) == 0;
}

// Whether the file name in dir, rest following "TARGET.stringtree-tmp.", is
// a temporary that a save by writer (this process) left when it was killed:
// named for writer, of a process that is gone, and holding our bytes.
bool IsLeftover(int dir, const char *name, std::string_view rest,
                uint64_t writer) {
  const std::optional<NameParts> parts = ReadName(rest);
  return parts && parts->writer == writer && Gone(parts->pid) &&
         HoldsOurBytes(dir, name);
}

// Removes the leftovers of saves of target killed before their rename, and
// nothing else: a user's file, another host's or PID namespace's
// temporary (whose PID names another process) and any other name stay.
void RemoveLeftovers(const std::string &folder, const std::string &target) {
  const uint64_t writer = ThisWriter();
  if (writer == 0) {
    return; // no file can be shown to be this host's
  }
  const std::string base = BaseNameOf(target) + kTag;
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return;
  }
  while (const dirent *entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName.substr(0, base.size()) == base &&
        IsLeftover(::dirfd(dir), entry->d_name, entryName.substr(base.size()),
                   writer)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

} // namespace

uint64_t ThisWriter() {
  char boot[64];
  const Descriptor fd(
      ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
  const ssize_t length =
      fd.Get() >= 0 ? ::read(fd.Get(), boot, sizeof boot) : -1;
  struct stat space {};
  if (length <= 0 || ::stat("/proc/self/ns/pid", &space) != 0) {
    return 0;
  }
  const uint64_t ids[2] = {static_cast<uint64_t>(space.st_dev),
                           static_cast<uint64_t>(space.st_ino)};
  const uint64_t writer = XXH3_64bits_withSeed(
      ids, sizeof ids, XXH3_64bits(boot, static_cast<size_t>(length)));
  return writer != 0 ? writer : 1;
}

std::string TemporaryName(const std::string &target, uint64_t writer, pid_t pid,
                          uint64_t random) {
  return target + kTag + Hex(writer) + "." + std::to_string(pid) + "." +
         Hex(random);
}

TemporaryFile::TemporaryFile(SaveTarget saved)
    : target(std::move(saved)), folder(FolderOf(target.path)) {
  RemoveLeftovers(folder, target.path);
  fd.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (fd.Get() < 0) {
    CreateNamed();
  }
  if (target.exists) {
    KeepOwnerAndMode();
  }
}

TemporaryFile::~TemporaryFile() {
  if (!kept && !name.empty()) {
    ::unlink(name.c_str());
  }
}

void TemporaryFile::Commit() {
  if (::fsync(fd.Get()) != 0) {
    FailWith(errno, "flushing " + target.path);
  }
  if (name.empty()) {
    LinkUnnamed();
  }
  if (const int error = fd.Close()) {
    FailWith(error, "closing " + target.path);
  }
  if (::rename(name.c_str(), target.path.c_str()) != 0) {
    FailWith(errno, "renaming over " + target.path);
  }
  kept = true;
  SyncFolder();
}

std::string TemporaryFile::NextName() const {
  return TemporaryName(target.path, ThisWriter(), ::getpid(), RandomPart());
}

void TemporaryFile::CreateNamed() {
  for (int attempt = 0; fd.Get() < 0; ++attempt) {
    name = NextName();
    fd.Reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0 && (errno != EEXIST || attempt > kMaxNameAttempts)) {
      const int error = errno;
      name.clear();
      FailWith(error, "creating a file beside " + target.path);
    }
  }
  StampMagic();
}

// A named file begins with the tree file's magic at once, so that a
// leftover is known by its first bytes; the writer writes them again, in
// the header it writes last.
void TemporaryFile::StampMagic() {
  const ssize_t written =
      ::pwrite(fd.Get(), file::kMagic, sizeof file::kMagic, 0);
  if (written != static_cast<ssize_t>(sizeof file::kMagic)) {
    const int error = written < 0 ? errno : EIO;
    ::unlink(name.c_str());
    name.clear();
    FailWith(error, "writing beside " + target.path);
  }
}

// Gives the unnamed file a name beside the target, through /proc (or, for
// a process that may, the descriptor itself).
void TemporaryFile::LinkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
  for (int attempt = 0;; ++attempt) {
    std::string candidate = NextName();
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(),
                          AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
      linked =
          ::linkat(fd.Get(), "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
    }
    if (linked == 0) {
      name = std::move(candidate);
      return;
    }
    if (errno != EEXIST || attempt > kMaxNameAttempts) {
      FailWith(errno, "naming the file written beside " + target.path);
    }
  }
}

// The owner only where the process may give it (root, or its own); the
// mode always, after the owner, which may clear set-id bits.
void TemporaryFile::KeepOwnerAndMode() const {
  if (::fchown(fd.Get(), target.facts.st_uid, target.facts.st_gid) != 0) {
    (void)::fchown(fd.Get(), static_cast<uid_t>(-1), target.facts.st_gid);
  }
  if (::fchmod(fd.Get(), target.facts.st_mode & 07777) != 0) {
    FailWith(errno, "keeping the mode of " + target.path);
  }
}

// Makes the rename itself last; a folder that cannot be synced keeps the
// file anyway.
void TemporaryFile::SyncFolder() const {
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (dir.Get() >= 0) {
    ::fsync(dir.Get());
  }
}

} // namespace stringtree::detail
