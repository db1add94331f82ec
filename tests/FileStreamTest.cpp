// Loading from and saving to streams: Load reads no further than the header
// allows, a stream that failed already is an input error, a stream out of
// memory throws bad_alloc.
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>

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
// further than the header, and a sound one no further than the length its
// header gives (and one byte, to see that it goes on).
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
  EXPECT_EQ(longer.taken, file.size() + 1);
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
