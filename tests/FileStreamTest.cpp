// Loading from and saving to streams: Load reads no further than the header
// allows and loads whatever the stream's exception mask, a stream that
// failed already is an input error, a stream's failure keeps its errno, a
// stream out of memory throws bad_alloc.
#include "FileTestSupport.h"
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// An endless input that begins with prefix and then repeats a byte, and
// counts how many bytes were taken from it.
class EndlessInput : public std::streambuf {
public:
  explicit EndlessInput(std::string start) : prefix(std::move(start)) {}
  size_t taken = 0;

protected:
  int_type underflow() override {
    current = taken < prefix.size() ? prefix[taken] : 'x';
    setg(&current, &current, &current + 1);
    return traits_type::to_int_type(current);
  }
  int_type uflow() override {
    const int_type c = underflow();
    ++taken;
    gbump(1);
    return c;
  }
  std::streamsize xsgetn(char *into, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) {
      into[i] = taken < prefix.size() ? prefix[taken] : 'x';
      ++taken;
    }
    return n;
  }

private:
  std::string prefix;
  char current = 0;
};

// Load reads the header first: an input that is not a tree file is read no
// further than the header, and a sound one exactly to the length its header
// gives; that it goes on is seen in the buffer, without taking a byte.
TEST(FileStream, LoadReadsNoFurtherThanTheHeaderAllows) {
  EndlessInput junk("");
  std::istream junkStream(&junk);
  EXPECT_NE(FormatErrorOf([&] {
              CStringTree::Load(junkStream);
            }).find("no magic number"),
            std::string::npos);
  EXPECT_LE(junk.taken, 56u);

  const std::string file = Version1SmallFile();
  EndlessInput longer(file);
  std::istream longerStream(&longer);
  EXPECT_NE(FormatErrorOf([&] { CStringTree::Load(longerStream); })
                .find("bytes after the end: the header says the file holds " +
                      std::to_string(file.size()) + " bytes"),
            std::string::npos);
  EXPECT_EQ(longer.taken, file.size());
}

// A stream buffer that hands out its bytes a few at a time, as a pipe's
// may, through underflow alone.
class TrickleInput : public std::streambuf {
public:
  explicit TrickleInput(std::string all) : bytes(std::move(all)) {}

protected:
  int_type underflow() override {
    if (at == bytes.size()) {
      return traits_type::eof();
    }
    const size_t n = std::min<size_t>(3, bytes.size() - at);
    char *start = bytes.data() + at;
    setg(start, start, start + n);
    at += n;
    return traits_type::to_int_type(*start);
  }

private:
  std::string bytes;
  size_t at = 0;
};

// An input stream of each kind over bytes: a file, a string, a buffer that
// trickles.
struct StreamKind {
  const char *name;
  std::function<std::unique_ptr<std::istream>(const std::string &bytes)> open;
};

std::vector<StreamKind> StreamKinds(const TempDir &dir) {
  const std::string path = (dir.Path() / "in.tree").string();
  return {
      {"ifstream",
       [path](const std::string &bytes) -> std::unique_ptr<std::istream> {
         WriteFile(path, bytes);
         return std::make_unique<std::ifstream>(path, std::ios::binary);
       }},
      {"istringstream",
       [](const std::string &bytes) -> std::unique_ptr<std::istream> {
         return std::make_unique<std::istringstream>(bytes);
       }},
      {"trickling streambuf",
       [](const std::string &bytes) -> std::unique_ptr<std::istream> {
         // A stream that holds its buffer, so that the two go together.
         struct Owning : std::istream {
           explicit Owning(const std::string &all)
               : std::istream(nullptr), buffer(all) {
             rdbuf(&buffer);
           }
           TrickleInput buffer;
         };
         return std::make_unique<Owning>(bytes);
       }},
  };
}

// Every exception mask a caller may set, on every kind of stream: a sound
// file loads, and the stream stays good and keeps its mask; a cut or a
// longer file is a FormatError, never the stream's exception.
TEST(FileStream, LoadTakesASoundFileWhateverTheStreamsMask) {
  const TempDir dir;
  const std::string sound = SavedBytes(PooledTree());
  using std::ios;
  const ios::iostate masks[] = {ios::goodbit,
                                ios::badbit,
                                ios::failbit,
                                ios::eofbit,
                                ios::failbit | ios::badbit,
                                ios::eofbit | ios::failbit | ios::badbit};
  for (const StreamKind &kind : StreamKinds(dir)) {
    for (const ios::iostate mask : masks) {
      SCOPED_TRACE(std::string(kind.name) + ", mask " + std::to_string(mask));
      const auto in = kind.open(sound);
      in->exceptions(mask);
      EXPECT_EQ(SavedBytes(CStringTree::Load(*in)), sound);
      EXPECT_TRUE(in->good());
      EXPECT_EQ(in->exceptions(), mask);
      const auto cut = kind.open(sound.substr(0, sound.size() - 1));
      cut->exceptions(mask);
      EXPECT_NE(FormatErrorOf([&] {
                  CStringTree::Load(*cut);
                }).find("bytes, the header says"),
                std::string::npos);
      EXPECT_EQ(cut->exceptions(), mask);
      const auto longer = kind.open(sound + "x");
      longer->exceptions(mask);
      EXPECT_NE(FormatErrorOf([&] {
                  CStringTree::Load(*longer);
                }).find("bytes after the end"),
                std::string::npos);
      EXPECT_EQ(longer->exceptions(), mask);
    }
  }
}

// A stream that has failed already (a file that never opened, a read past
// its end) is an input error, not a file too short to be a tree file.
TEST(FileStream, LoadFromAStreamThatFailedIsAnInputError) {
  std::ifstream unopened("/nonexistent-folder/t.tree");
  EXPECT_THROW(CStringTree::Load(unopened), std::system_error);
  std::istringstream drained(Version1SmallFile());
  std::string all((std::istreambuf_iterator<char>(drained)), {});
  drained.get(); // past the end: eof and fail
  EXPECT_THROW(CStringTree::Load(drained), std::system_error);
}

// A stream buffer that refuses every write and tells no cause.
class RefusingOutput : public std::streambuf {
protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char *, std::streamsize) override { return 0; }
};

// The code of the std::system_error that run throws, 0 for none.
int SystemErrorOf(const std::function<void()> &run) {
  try {
    run();
  } catch (const std::system_error &e) {
    return e.code().value();
  }
  return 0;
}

// A stream that fails tells why where the stream layer knows it: a full
// device, a file size limit (in a child process of its own), a folder read
// as a file; a buffer that tells nothing is an input/output error.
TEST(FileStream, AFailedStreamKeepsTheCauseTheSystemGave) {
  CStringTree tree;
  for (int i = 0; i < 3000; ++i) {
    tree.Add("string number " + std::to_string(i));
  }
  const TempDir dir;
  const std::string limited = (dir.Path() / "limited.tree").string();
  struct Case {
    const char *what;
    std::function<void()> run;
    int code;
  };
  const Case cases[] = {
      {"a full device",
       [&] {
         std::ofstream out("/dev/full", std::ios::binary);
         tree.Save(out);
       },
       ENOSPC},
      {"a file size limit",
       [&] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{4096, 4096};
         setrlimit(RLIMIT_FSIZE, &limit);
         std::ofstream out(limited, std::ios::binary);
         tree.Save(out);
       },
       EFBIG},
      {"a folder read as a file",
       [&] {
         std::ifstream in(dir.Path(), std::ios::binary);
         CStringTree::Load(in);
       },
       EISDIR},
      {"a buffer that tells nothing",
       [&] {
         RefusingOutput refusing;
         std::ostream out(&refusing);
         tree.Save(out);
       },
       EIO},
  };
  for (const Case &c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      _exit(SystemErrorOf(c.run)); // errno values fit an exit status
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.what;
  }
}

// A stream buffer that runs out of memory on its first read or write.
class ExhaustedBuffer : public std::streambuf {
protected:
  int_type overflow(int_type) override { throw std::bad_alloc(); }
  std::streamsize xsputn(const char *, std::streamsize) override {
    throw std::bad_alloc();
  }
  int_type underflow() override { throw std::bad_alloc(); }
  std::streamsize xsgetn(char *, std::streamsize) override {
    throw std::bad_alloc();
  }
};

// Out of memory in the caller's stream is out of memory, not an
// input/output error; the stream's own exception mask is left as it was.
TEST(FileStream, AStreamOutOfMemoryThrowsBadAlloc) {
  CStringTree tree;
  tree.Add("a");
  ExhaustedBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_THROW(tree.Save(out), std::bad_alloc);
  EXPECT_EQ(out.exceptions(), std::ios::goodbit);
  std::istream in(&buffer);
  EXPECT_THROW(CStringTree::Load(in), std::bad_alloc);
  EXPECT_EQ(in.exceptions(), std::ios::goodbit);
}

} // namespace
