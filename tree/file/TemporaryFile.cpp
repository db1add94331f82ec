#include "tree/file/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace stringtree::detail {

namespace {

// Gives up on a name taken by another writer after this many.
constexpr int kMaxNameAttempts = 100;

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether rest, what follows "TARGET.tmp." in a file's name, is "PID." and
// more of a process that is gone; a process still there may be at work.
bool LeftByAGoneProcess(std::string_view rest) {
  pid_t pid = 0;
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  return error == std::errc() && end != rest.data() && *end == '.' && pid > 0 &&
         ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the named files in folder that saves of the target killed
// between naming and renaming left: TARGET.tmp.PID.N of a process that is
// gone.
void RemoveLeftovers(const std::string &folder, const std::string &target) {
  const std::string base = BaseNameOf(target) + ".tmp.";
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return;
  }
  while (const dirent *entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName.substr(0, base.size()) == base &&
        LeftByAGoneProcess(entryName.substr(base.size()))) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

} // namespace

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
  static std::atomic<unsigned> made{0};
  return target.path + ".tmp." + std::to_string(::getpid()) + "." +
         std::to_string(made++);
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
