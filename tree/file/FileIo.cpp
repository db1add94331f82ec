#include "tree/file/FileIo.h"

#include "tree/file/FileConstants.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace stringtree::detail {

namespace {

// Gives up to n bytes into `into`, 0 at the end of the input.
using ByteSource = std::function<size_t(unsigned char *into, size_t n)>;

[[noreturn]] void FailWith(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The one error of a path that errno has no word for.
class PathKindCategory : public std::error_category {
public:
  const char *name() const noexcept override { return "stringtree path"; }
  std::string message(int) const override { return "not a regular file"; }
  std::error_condition default_error_condition(int) const noexcept override {
    return std::errc::invalid_argument;
  }
};

// A stream error from its buffer reaches the caller as it was thrown (an
// out-of-memory stays std::bad_alloc), not as a failed stream: for the time
// of a read or a write, the stream rethrows what its buffer throws.
class RethrowingStream {
public:
  explicit RethrowingStream(std::ios &watched)
      : stream(watched), mask(watched.exceptions()) {
    stream.exceptions(mask | std::ios::badbit);
  }
  ~RethrowingStream() {
    try {
      stream.exceptions(mask);
    } catch (const std::ios::failure &) {
      // The caller's mask holds a state the stream is now in; the error
      // that made it is already on its way.
    }
  }
  RethrowingStream(const RethrowingStream &) = delete;
  RethrowingStream &operator=(const RethrowingStream &) = delete;

private:
  std::ios &stream;
  std::ios::iostate mask;
};

// A file descriptor that closes itself.
class Descriptor {
public:
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Get() const { return fd; }
  void Reset(int other) {
    if (fd >= 0) {
      ::close(fd);
    }
    fd = other;
  }
  int Close() { // 0, or the error of closing
    const int result = ::close(fd);
    fd = -1;
    return result == 0 ? 0 : errno;
  }

private:
  int fd;
};

// Writes all n bytes at an offset, and reads all n.
void WriteAllAt(int fd, uint64_t at, const unsigned char *bytes, size_t n,
                const std::string &what) {
  while (n > 0) {
    const ssize_t written = ::pwrite(fd, bytes, n, static_cast<off_t>(at));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      FailWith(errno, what);
    }
    bytes += written;
    at += static_cast<uint64_t>(written);
    n -= static_cast<size_t>(written);
  }
}
void ReadAllAt(int fd, uint64_t at, unsigned char *into, size_t n,
               const std::string &what) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(at));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      FailWith(got < 0 ? errno : EIO, what);
    }
    into += got;
    at += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
}

// A file being written through its descriptor. Its blocks are claimed up
// front where the file system can, so a full disk shows before the first
// record, and the records, which go in from the back, lie in one run.
class DescriptorSpace : public FileSpace {
public:
  DescriptorSpace(int descriptor, std::string path)
      : fd(descriptor), writing("writing " + path),
        reading("reading back " + path) {}
  void Reserve(uint64_t size) override {
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      FailWith(EFBIG, writing);
    }
    const off_t length = static_cast<off_t>(size);
    int error = 0;
    while (size != 0 && ::fallocate(fd, 0, 0, length) != 0) {
      error = errno;
      if (error != EINTR) {
        break;
      }
    }
    if (error == EOPNOTSUPP || error == ENOSYS) { // not on this file system
      error = ::ftruncate(fd, length) == 0 ? 0 : errno;
    }
    if (error != 0) {
      FailWith(error, writing);
    }
  }
  void WriteAt(uint64_t at, const unsigned char *bytes, size_t n) override {
    WriteAllAt(fd, at, bytes, n, writing);
  }
  void ReadAt(uint64_t at, unsigned char *into, size_t n) override {
    ReadAllAt(fd, at, into, n, reading);
  }

private:
  int fd;
  std::string writing, reading;
};

// The file a save replaces: path itself, or the file a symbolic link at
// path leads to (so the link stays a link), and what that file is now.
struct SaveTarget {
  std::string path;
  bool exists = false;
  struct stat facts {};
};

// Follows symbolic links from path, a level at a time (a link's target is
// read beside the link), to the file a save must write.
SaveTarget ResolveTarget(const std::string &path) {
  // A device, a FIFO or a folder is not replaced by a file. Judged by what
  // the path leads to as the system follows it, as a link into /proc (such
  // as /dev/stdout) names a pipe or a terminal that no readlink can.
  struct stat followed {};
  if (::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode)) {
    const std::string what = "saving over " + path;
    if (S_ISDIR(followed.st_mode)) {
      FailWith(EISDIR, what);
    }
    FailNotRegularFile(what);
  }
  SaveTarget target{path};
  for (int level = 0;; ++level) {
    if (::lstat(target.path.c_str(), &target.facts) != 0) {
      if (errno != ENOENT) {
        FailWith(errno, target.path);
      }
      return target; // a new file
    }
    if (!S_ISLNK(target.facts.st_mode)) {
      break;
    }
    if (level == 40) {
      FailWith(ELOOP, path);
    }
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(target.path.c_str(), link.data(), link.size());
    if (n < 0) {
      FailWith(errno, target.path);
    }
    link.resize(static_cast<size_t>(n));
    const size_t slash = target.path.rfind('/');
    target.path = link[0] == '/' || slash == std::string::npos
                      ? link
                      : target.path.substr(0, slash + 1) + link;
  }
  if (!S_ISREG(target.facts.st_mode)) { // it changed since the stat above
    FailNotRegularFile("saving over " + target.path);
  }
  target.exists = true;
  return target;
}

// A new file beside the file a save replaces, with that file's mode (and
// owner, where the process may give it); removed again unless Commit
// renames it over that file. Where the file system can, it has no name
// until Commit links it, so a save killed half-way leaves nothing behind;
// elsewhere it is named so that no other writer takes the name.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::string &path)
      : target(ResolveTarget(path)), folder(FolderOf(target.path)) {
    RemoveLeftovers();
    fd.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
      CreateNamed();
    }
    if (target.exists) {
      KeepOwnerAndMode();
    }
  }
  ~TemporaryFile() {
    if (!kept && !name.empty()) {
      ::unlink(name.c_str());
    }
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  int Fd() const { return fd.Get(); }
  // Flushes the file to the disk and renames it over the target. Nothing
  // after the rename asks the heap for memory, so nothing can fail there.
  void Commit() {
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

private:
  // The named files that saves of this target killed between naming and
  // renaming left: TARGET.tmp.PID.N of a process that is gone.
  void RemoveLeftovers() const {
    const size_t slash = target.path.rfind('/');
    const std::string base =
        (slash == std::string::npos ? target.path
                                    : target.path.substr(slash + 1)) +
        ".tmp.";
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      return;
    }
    while (const dirent *entry = ::readdir(dir)) {
      const std::string_view entryName(entry->d_name);
      if (entryName.substr(0, base.size()) != base) {
        continue;
      }
      const std::string_view rest = entryName.substr(base.size());
      pid_t pid = 0;
      const auto [end, error] =
          std::from_chars(rest.data(), rest.data() + rest.size(), pid);
      if (error != std::errc() || end == rest.data() || *end != '.' ||
          pid <= 0 || (::kill(pid, 0) == 0 || errno != ESRCH)) {
        continue; // not ours, or its writer may still be at work
      }
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
  }
  std::string NextName() const {
    static std::atomic<unsigned> made{0};
    return target.path + ".tmp." + std::to_string(::getpid()) + "." +
           std::to_string(made++);
  }
  void CreateNamed() {
    for (int attempt = 0; fd.Get() < 0; ++attempt) {
      name = NextName();
      fd.Reset(
          ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd.Get() < 0 && (errno != EEXIST || attempt > 100)) {
        const int error = errno;
        name.clear();
        FailWith(error, "creating a file beside " + target.path);
      }
    }
  }
  // Gives the unnamed file a name beside the target, through /proc (or, for
  // a process that may, the descriptor itself).
  void LinkUnnamed() {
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
      if (errno != EEXIST || attempt > 100) {
        FailWith(errno, "naming the file written beside " + target.path);
      }
    }
  }
  static std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
  }
  // The owner only where the process may give it (root, or its own); the
  // mode always, after the owner, which may clear set-id bits.
  void KeepOwnerAndMode() const {
    if (::fchown(fd.Get(), target.facts.st_uid, target.facts.st_gid) != 0) {
      (void)::fchown(fd.Get(), static_cast<uid_t>(-1), target.facts.st_gid);
    }
    if (::fchmod(fd.Get(), target.facts.st_mode & 07777) != 0) {
      FailWith(errno, "keeping the mode of " + target.path);
    }
  }
  // Makes the rename itself last; a folder that cannot be synced keeps the
  // file anyway.
  void SyncFolder() const {
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.Get() >= 0) {
      ::fsync(dir.Get());
    }
  }

  SaveTarget target;
  std::string folder, name;
  Descriptor fd{-1};
  bool kept = false;
};

// Appends bytes from read until bytes holds wanted of them or the input
// ends; read(into, n) gives up to n bytes and 0 at the end. Grows a chunk
// at a time, so a false length costs only what really arrives.
void ReadUpTo(std::vector<unsigned char> &bytes, uint64_t wanted,
              const ByteSource &read) {
  constexpr size_t kChunk = size_t{1} << 20;
  while (bytes.size() < wanted) {
    const size_t old = bytes.size();
    const size_t chunk =
        static_cast<size_t>(std::min<uint64_t>(wanted - old, kChunk));
    bytes.resize(old + chunk);
    size_t got = 0;
    while (got < chunk) {
      const size_t n = read(bytes.data() + old + got, chunk - got);
      if (n == 0) {
        break;
      }
      got += n;
    }
    bytes.resize(old + got);
    if (got < chunk) {
      return; // the input ended
    }
  }
}

// A tree file's bytes, head first: the header, and what follows only when
// it begins as a tree file does. When the header and its section table hold
// their checksum, the file's own length bounds the read (one byte more
// shows a longer input); a damaged header leaves the whole input to the
// checks, which name what is wrong.
std::vector<unsigned char> ReadTreeBytes(const ByteSource &read) {
  std::vector<unsigned char> bytes;
  ReadUpTo(bytes, file::kHeaderSize, read);
  if (bytes.size() < file::kHeaderSize ||
      std::memcmp(bytes.data(), file::kMagic, sizeof file::kMagic) != 0) {
    return bytes; // not a tree file: nothing more is read
  }
  const uint64_t sections =
      file::ReadLittle(bytes.data() + file::kSectionCountAt, 4);
  if (sections <= file::kMaxSections) {
    ReadUpTo(bytes, file::kHeaderSize + sections * file::kSectionEntrySize,
             read);
    const size_t table = file::kHeaderSize + sections * file::kSectionEntrySize;
    if (bytes.size() == table &&
        file::ReadLittle(bytes.data() + file::kHeaderSumAt, 8) ==
            file::HeaderSum(bytes.data(), sections)) {
      const uint64_t size =
          file::ReadLittle(bytes.data() + file::kFileSizeAt, 8);
      ReadUpTo(bytes, size < UINT64_MAX ? size + 1 : size, read);
      return bytes;
    }
  }
  ReadUpTo(bytes, UINT64_MAX, read);
  return bytes;
}

} // namespace

std::vector<unsigned char> ReadTreeStream(std::istream &in, const char *who) {
  const std::string failed = std::string(who) + ": reading the stream failed";
  if (!in) { // failed already: a file that did not open, an earlier error
    FailWith(EIO, failed);
  }
  std::vector<unsigned char> bytes;
  try {
    const RethrowingStream rethrowing(in);
    bytes = ReadTreeBytes([&in](unsigned char *into, size_t n) {
      in.read(reinterpret_cast<char *>(into), static_cast<std::streamsize>(n));
      return static_cast<size_t>(in.gcount());
    });
  } catch (const std::ios::failure &) {
    FailWith(EIO, failed); // the buffer failed, having thrown nothing else
  }
  return bytes;
}

// The space a save to a stream writes into before the copy: memory for a
// small file, else an unnamed file in the temporary folder, which the
// system removes when it closes.
class SpoolSpace : public FileSpace {
public:
  void Reserve(uint64_t fileSize) override {
    size = fileSize;
    if (size > kHeldInMemory && OpenSpoolFile()) {
      try {
        spooled.emplace(file.Get(), "a spool file");
        spooled->Reserve(size);
        return;
      } catch (const std::system_error &) {
        spooled.reset(); // the temporary folder is full: memory after all
      }
    }
    memory.Reserve(size);
  }
  void WriteAt(uint64_t at, const unsigned char *bytes, size_t n) override {
    Inner().WriteAt(at, bytes, n);
  }
  void ReadAt(uint64_t at, unsigned char *into, size_t n) override {
    Inner().ReadAt(at, into, n);
  }
  // Hands the whole file to put in order, a chunk at a time.
  void CopyOut(const std::function<void(const unsigned char *, size_t)> &put) {
    if (!spooled) {
      put(memory.Bytes().data(), memory.Bytes().size());
      return;
    }
    constexpr size_t kChunk = size_t{1} << 20;
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    for (uint64_t at = 0; at < size;) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
      spooled->ReadAt(at, chunk.get(), n);
      put(chunk.get(), n);
      at += n;
    }
  }

private:
  static constexpr uint64_t kHeldInMemory = uint64_t{8} << 20;

  FileSpace &Inner() {
    return spooled ? static_cast<FileSpace &>(*spooled) : memory;
  }
  bool OpenSpoolFile() {
    const char *folder = std::getenv("TMPDIR");
    const std::string dir = folder && *folder ? folder : "/tmp";
    file.Reset(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
      std::string name = dir + "/stringtree-spool-XXXXXX";
      file.Reset(::mkostemp(name.data(), O_CLOEXEC));
      if (file.Get() >= 0) {
        ::unlink(name.c_str());
      }
    }
    return file.Get() >= 0;
  }

  Descriptor file{-1};
  std::optional<DescriptorSpace> spooled;
  MemorySpace memory;
  uint64_t size = 0;
};

void SaveToStream(std::ostream &stream, const char *who,
                  const FileProducer &write) {
  const std::string failed = std::string(who) + ": writing the stream failed";
  if (!stream) {
    FailWith(EIO, failed);
  }
  try {
    SpoolSpace space;
    write(space);
    const RethrowingStream rethrowing(stream);
    space.CopyOut([&](const unsigned char *bytes, size_t n) {
      if (!stream.write(reinterpret_cast<const char *>(bytes),
                        static_cast<std::streamsize>(n))) {
        FailWith(EIO, failed);
      }
    });
    if (!stream.flush()) {
      FailWith(EIO, failed);
    }
  } catch (const std::ios::failure &) {
    FailWith(EIO, failed);
  }
}

void FailNotRegularFile(const std::string &what) {
  static const PathKindCategory category;
  throw std::system_error(1, category, what);
}

void SaveToPath(const char *path, const char *who, const FileProducer &write) {
  if (path == nullptr) {
    FailWith(EINVAL, std::string(who) + ": no path");
  }
  TemporaryFile file(path);
  DescriptorSpace space(file.Fd(), path);
  write(space);
  file.Commit();
}

std::vector<unsigned char> ReadTreeFile(const char *path, const char *who) {
  if (path == nullptr) {
    FailWith(EINVAL, std::string(who) + ": no path");
  }
  // Not blocking: a FIFO is refused below instead of waiting for a writer.
  const Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat facts {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &facts) != 0) {
    FailWith(errno, path);
  }
  if (!S_ISREG(facts.st_mode)) {
    FailNotRegularFile(path);
  }
  return ReadTreeBytes([&](unsigned char *into, size_t n) {
    for (;;) {
      const ssize_t got = ::read(fd.Get(), into, n);
      if (got >= 0) {
        return static_cast<size_t>(got);
      }
      if (errno != EINTR) {
        FailWith(errno, std::string("reading ") + path);
      }
    }
  });
}

} // namespace stringtree::detail
