// The save to a stream: the file is written whole into a spool, memory or
// an unnamed temporary file, then copied to the stream.
#include "tree/file/DescriptorSpace.h"
#include "tree/file/FileDescriptor.h"
#include "tree/file/FileIo.h"
#include "tree/file/RethrowingStream.h"
#include "tree/file/UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

namespace stringtree::detail {

namespace {

// The space a save to a stream writes into before the copy: memory for a
// small file, else a spool file; memory too where no spool file can be made
// or the temporary folder is full.
class SpoolSpace : public FileSpace {
public:
  void Reserve(uint64_t fileSize) override {
    size = fileSize;
    if (size > kHeldInMemory && SpoolToFile()) {
      return;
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
  // Whether the file's size is reserved in a spool file.
  bool SpoolToFile() {
    file = OpenUnnamedFile(TemporaryFolder());
    if (file.Get() < 0) {
      return false;
    }
    try {
      spooled.emplace(file.Get(), "a spool file");
      spooled->Reserve(size);
      return true;
    } catch (const std::system_error &) {
      spooled.reset(); // the temporary folder is full: memory after all
      return false;
    }
  }

  Descriptor file{-1};
  std::optional<DescriptorSpace> spooled;
  MemorySpace memory;
  uint64_t size = 0;
};

// Copies the spooled file to stream and flushes it; false when the stream
// failed. Each operation clears errno first, so that what a failure leaves
// there is its own.
bool CopyToStream(SpoolSpace &space, std::ostream &stream) {
  bool good = true;
  space.CopyOut([&](const unsigned char *bytes, size_t n) {
    if (good) {
      errno = 0;
      good = !stream
                  .write(reinterpret_cast<const char *>(bytes),
                         static_cast<std::streamsize>(n))
                  .fail();
    }
  });
  if (good) {
    errno = 0;
    good = !stream.flush().fail();
  }
  return good;
}

} // namespace

void SaveToStream(std::ostream &stream, const char *who,
                  const FileProducer &write) {
  const std::string failed = std::string(who) + ": writing the stream failed";
  if (!stream) {
    FailWith(EIO, failed);
  }
  SpoolSpace space;
  write(space);
  RunOnStream(stream, failed, [&] { return CopyToStream(space, stream); });
}

} // namespace stringtree::detail
