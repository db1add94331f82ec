// Saving to a path: the file written whole to every target, paths that
// cannot be written or are not regular files refused by name, links
// followed, modes kept, and a save that fails or is killed leaving the old
// file or the new one and no temporary beside it.
#include "FileTestSupport.h"
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "tree/StringTreeSnapshot.h"
#include "tree/file/TemporaryFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A file of many of the writer's chunks, with a record longer than one, is
// written whole wherever it goes: to a path, to a stream through a spool
// file, and to a stream in memory when no spool file can be made.
TEST(SaveTarget, AFileOfManyChunksIsWrittenWholeToEveryTarget) {
  CStringTree tree;
  const std::string longest = LongText('d', 9 << 20) + "!";
  tree.Add(longest);
  tree.Add(longest.substr(0, 5 << 20));
  for (int i = 0; i < 60000; ++i) {
    tree.Add("k" + std::to_string(i * 7919 % 100003) + "/" + std::to_string(i));
  }
  const TempDir dir;
  const std::string path = (dir.Path() / "t.tree").string();
  tree.Save(path.c_str());
  const std::string file = ReadFile(path);
  ASSERT_GT(file.size(), size_t{9} << 20);
  EXPECT_EQ(SavedBytes(tree), file);
  {
    const char *old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", (dir.Path() / "missing").c_str(), 1);
    EXPECT_EQ(SavedBytes(tree), file);
    old ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
  }
  CStringTreeSnapshot::Open(path.c_str()).Verify();
  const CStringTree loaded = CStringTree::Load(path.c_str());
  EXPECT_EQ(CheckInvariants(loaded), "");
  EXPECT_EQ(loaded.Size(), tree.Size());
  EXPECT_EQ(loaded.Find(longest), 1);
  EXPECT_EQ(SavedBytes(loaded), file);
}

TEST(SaveTarget, SaveToAPathItCannotWriteNamesThePath) {
  CStringTree tree;
  tree.Add("a");
  try {
    tree.Save("/nonexistent-folder/t.tree");
    FAIL() << "no error";
  } catch (const std::system_error &e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/t.tree"),
              std::string::npos)
        << e.what();
  }
  std::ofstream closed; // never opened: every write fails
  EXPECT_THROW(tree.Save(closed), std::system_error);
  EXPECT_THROW(CStringTree::Load("/nonexistent-folder/t.tree"),
               std::system_error);
}

// A FIFO is refused at once, not waited on, by a message that says what is
// wrong and nothing else, with a code whose value is the errno that fits:
// EINVAL for a FIFO or a device, EISDIR for a folder (a caller that reads
// the value as errno, as the Python package does, gets no EPERM).
TEST(SaveTarget, APathThatIsNotARegularFileIsSaidToBeOne) {
  const TempDir dir;
  const std::string fifo = (dir.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string pipeLink = (dir.Path() / "pipe").string();
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(),
                    pipeLink.c_str()),
            0);
  const std::string folder = dir.Path().string();
  CStringTree tree;
  tree.Add("a");
  struct Case {
    const char *what;
    std::function<void()> run;
    std::string message;
    std::errc code;
  };
  const std::string notRegular = ": not a regular file";
  const std::errc invalid = std::errc::invalid_argument;
  const std::errc isFolder = std::errc::is_a_directory;
  const Case cases[] = {
      {"Open", [&] { CStringTreeSnapshot::Open(fifo.c_str()); },
       fifo + notRegular, invalid},
      {"Load", [&] { CStringTree::Load(fifo.c_str()); }, fifo + notRegular,
       invalid},
      {"Save", [&] { tree.Save(fifo.c_str()); },
       "saving over " + fifo + notRegular, invalid},
      // A link into /proc, as /dev/stdout is, names a pipe that has no path.
      {"Save through /proc", [&] { tree.Save(pipeLink.c_str()); },
       "saving over " + pipeLink + notRegular, invalid},
      {"Load of a device", [&] { CStringTree::Load("/dev/null"); },
       "/dev/null" + notRegular, invalid},
      {"Open of a folder", [&] { CStringTreeSnapshot::Open(folder.c_str()); },
       folder + ": Is a directory", isFolder},
      {"Load of a folder", [&] { CStringTree::Load(folder.c_str()); },
       folder + ": Is a directory", isFolder},
      {"Save over a folder", [&] { tree.Save(folder.c_str()); },
       "saving over " + folder + ": Is a directory", isFolder},
  };
  for (const Case &c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::system_error &e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
      EXPECT_EQ(e.code(), c.code) << c.what;
      EXPECT_EQ(e.code().value(), static_cast<int>(c.code)) << c.what;
    }
  }
  close(ends[0]);
  close(ends[1]);
}

// What a save does to each kind of path: a regular file is replaced and
// keeps its mode, a missing one is made, a symbolic link (even a dangling
// one) stays a link and its target is written; a FIFO and a folder are
// refused, unchanged, with no new file left beside them.
TEST(SaveTarget, SaveReplacesOnlyRegularFilesAndFollowsLinks) {
  CStringTree tree;
  tree.Add("saved");
  const std::string bytes = SavedBytes(tree);
  const TempDir dir;
  auto at = [&dir](const char *name) { return (dir.Path() / name).string(); };
  WriteFile(at("private.tree"), "old");
  ASSERT_EQ(chmod(at("private.tree").c_str(), 0600), 0);
  WriteFile(at("target.tree"), "old");
  ASSERT_EQ(symlink("target.tree", at("link.tree").c_str()), 0);
  ASSERT_EQ(symlink("made.tree", at("dangling.tree").c_str()), 0);
  ASSERT_EQ(mkfifo(at("fifo.tree").c_str(), 0600), 0);
  std::filesystem::create_directory(at("folder.tree"));
  // A copy of the null device, where the system lets a process make one.
  const bool device =
      mknod(at("device.tree").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

  struct SaveCase {
    const char *path;    // where Save writes
    const char *written; // the file that then holds the tree, or null
  };
  std::vector<SaveCase> cases = {
      {"private.tree", "private.tree"}, {"new.tree", "new.tree"},
      {"link.tree", "target.tree"},     {"dangling.tree", "made.tree"},
      {"fifo.tree", nullptr},           {"folder.tree", nullptr},
  };
  if (device) {
    cases.push_back({"device.tree", nullptr});
  }
  for (const SaveCase &c : cases) {
    if (c.written == nullptr) {
      try {
        tree.Save(at(c.path).c_str());
        ADD_FAILURE() << c.path << ": no error";
      } catch (const std::system_error &e) {
        EXPECT_NE(std::string(e.what()).find(at(c.path)), std::string::npos)
            << e.what();
      }
      continue;
    }
    tree.Save(at(c.path).c_str());
    EXPECT_EQ(ReadFile(at(c.written)), bytes) << c.path;
  }
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(at("private.tree")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(at("link.tree")));
  EXPECT_TRUE(fs::is_symlink(at("dangling.tree")));
  EXPECT_TRUE(fs::is_fifo(at("fifo.tree")));
  EXPECT_TRUE(fs::is_directory(at("folder.tree")));
  EXPECT_TRUE(fs::is_empty(at("folder.tree")));
  EXPECT_TRUE(!device || fs::is_character_file(at("device.tree")));
  // Nothing else beside them: no temporary file was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()),
                          fs::directory_iterator()),
            device ? 9 : 8);
}

// A folder the process may not write to: the save fails naming the path
// and leaves nothing. Run as a user without rights there (root, who may
// write anywhere, gives its rights up in a child process first).
TEST(SaveTarget, SaveIntoAReadOnlyFolderFailsAndLeavesNothing) {
  const TempDir dir;
  const std::filesystem::path folder = dir.Path() / "read-only";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const std::string path = (folder / "t.tree").string();
  CStringTree tree;
  tree.Add("a");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) { // nobody
      _exit(3);
    }
    try {
      tree.Save(path.c_str());
    } catch (const std::system_error &e) {
      const bool named = std::string(e.what()).find(path) != std::string::npos;
      _exit(named && e.code() == std::errc::permission_denied ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  chmod(folder.c_str(), 0755); // for the folder's removal
}

// A file its mode keeps from the caller is not replaced behind it: the save
// is refused as opening it to write would be, naming the file (a link's
// target), and both stay as they were. Run as a user without rights to it
// (root, who may write any file and so replaces it, gives its rights up in
// a child process first, on a folder and files it hands to that user).
TEST(SaveTarget, SaveOverAFileTheCallerMayNotWriteIsRefused) {
  const TempDir dir;
  const std::filesystem::path folder = dir.Path() / "mine";
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "read-only.tree").string();
  const std::string link = (folder / "link.tree").string();
  CStringTree old, tree;
  old.Add("old");
  tree.Add("new");
  old.Save(path.c_str());
  ASSERT_EQ(symlink("read-only.tree", link.c_str()), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const uid_t nobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && setuid(nobody) != 0) {
      _exit(3);
    }
    for (const std::string &given : {path, link}) {
      try {
        tree.Save(given.c_str());
        _exit(1);
      } catch (const std::system_error &e) {
        if (std::string(e.what()) !=
                "saving over " + path + ": Permission denied" ||
            e.code() != std::errc::permission_denied) {
          _exit(2);
        }
      }
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(path), SavedBytes(old));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);
  if (root) { // root may write the file, so the save replaces it
    tree.Save(path.c_str());
    EXPECT_EQ(ReadFile(path), SavedBytes(tree));
  }
}

// A save killed at any moment leaves the old file or the new one, whole,
// and nothing beside it, on a file system that makes unnamed files; a kill
// in the moment between naming the new file and renaming it leaves that
// name, which the next save removes.
TEST(SaveTarget, ASaveKilledAnywhereLeavesAWholeFileAndNoOther) {
  const TempDir dir;
  const int probe = open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) {
    GTEST_SKIP() << "no unnamed files here: a killed save leaves its file";
  }
  close(probe);
  const std::string path = (dir.Path() / "kept.tree").string();
  CStringTree small, large;
  small.Add("old");
  small.Save(path.c_str());
  for (int i = 0; i < 200000; ++i) {
    large.Add("string number " + std::to_string(i));
  }
  const std::string before = SavedBytes(small), after = SavedBytes(large);
  std::mt19937 random(3);
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        large.Save(path.c_str());
      }
    }
    usleep(static_cast<useconds_t>(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadFile(path);
    ASSERT_TRUE(now == before || now == after) << "round " << round;
  }
  small.Save(path.c_str());
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A PID that no process has now: a child's, once it has been waited for.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) {
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A save removes a temporary beside its target only when it can show the
// file is one of its own that a killed save left: named by this writer
// (this host's boot and PID namespace) for a process that is gone, the
// user's own regular file, beginning with the tree file's magic, or empty
// and old. Files that only look like one stay: a user's, another host's or
// PID namespace's (whose PID means another process), a running process's.
TEST(SaveTarget, ASaveRemovesOnlyTheLeftoversItCanProveItsOwn) {
  using stringtree::detail::TemporaryName;
  const uint64_t writer = stringtree::detail::ThisWriter();
  if (writer == 0) {
    GTEST_SKIP() << "the system tells no boot id or PID namespace here";
  }
  const TempDir dir;
  const std::string target = (dir.Path() / "t.tree").string();
  CStringTree tree;
  tree.Add("a");
  const std::string treeFile = SavedBytes(tree);
  const pid_t gone = GonePid();
  const std::string ours = TemporaryName(target, writer, gone, 0);
  std::string capitals =
      TemporaryName(target, writer, gone, 0xabcdefabcdefabcd);
  for (size_t i = capitals.size() - 16; i < capitals.size(); ++i) {
    capitals[i] = static_cast<char>(std::toupper(capitals[i]));
  }
  struct Case {
    const char *what;
    std::string name, bytes;
    bool old, removed;
  };
  std::vector<Case> cases = {
      {"ours, left by a save that was killed", ours, treeFile, false, true},
      {"ours, killed before its first bytes",
       TemporaryName(target, writer, gone, 1), "", true, true},
      {"ours, empty but new: its writer may be at it",
       TemporaryName(target, writer, gone, 2), "", false, false},
      {"a user's notes", target + ".tmp.4000000.notes", treeFile, true, false},
      {"an older library's name",
       target + ".tmp." + std::to_string(gone) + ".0", treeFile, true, false},
      {"another host's or PID namespace's",
       TemporaryName(target, writer ^ 1, gone, 3), treeFile, true, false},
      {"a running process's", TemporaryName(target, writer, getpid(), 4),
       treeFile, true, false},
      {"not a tree file", TemporaryName(target, writer, gone, 5),
       "my notes, kept", true, false},
      {"a random part too long", ours + "0", treeFile, true, false},
      {"a random part in capitals", capitals, treeFile, true, false},
      {"another target's", TemporaryName(target + "2", writer, gone, 6),
       treeFile, true, false},
  };
  // Another user's file, where the process may give one away.
  const std::string foreign = TemporaryName(target, writer, gone, 7);
  WriteFile(foreign, treeFile);
  if (chown(foreign.c_str(), 65534, 65534) == 0) {
    cases.push_back({"another user's", foreign, treeFile, true, false});
  }
  for (const Case &c : cases) {
    WriteFile(c.name, c.bytes);
    if (c.old) {
      const timespec hourAgo[2] = {{time(nullptr) - 3600, 0},
                                   {time(nullptr) - 3600, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, c.name.c_str(), hourAgo, 0), 0) << c.what;
    }
  }
  tree.Save(target.c_str());
  for (const Case &c : cases) {
    EXPECT_EQ(std::filesystem::exists(c.name), !c.removed) << c.what;
  }
  EXPECT_EQ(ReadFile(target), treeFile);
}

// A writer in another PID namespace is another writer: its PIDs name other
// processes, so its temporaries are never judged by this one's.
TEST(SaveTarget, AWriterInAnotherPidNamespaceIsAnotherWriter) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) { // its own children go into a new namespace
    if (unshare(CLONE_NEWPID) != 0) {
      _exit(77);
    }
    const pid_t inside = fork();
    if (inside == 0) {
      const uint64_t writer = stringtree::detail::ThisWriter();
      _exit(write(ends[1], &writer, sizeof writer) == sizeof writer ? 0 : 1);
    }
    int status = 0;
    waitpid(inside, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  close(ends[1]);
  uint64_t theirs = 0;
  const ssize_t got = read(ends[0], &theirs, sizeof theirs);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "no new PID namespace may be made here";
  }
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof theirs));
  EXPECT_NE(theirs, 0u);
  EXPECT_NE(theirs, stringtree::detail::ThisWriter());
}

// A disk that fills up while the file is written: a file size limit makes
// every write past it fail, in a child process of its own.
TEST(SaveTarget, AFailedSaveKeepsTheOldFileAndLeavesNoOther) {
  const TempDir dir;
  const std::string path = (dir.Path() / "keep.tree").string();
  CStringTree small, large;
  small.Add("old");
  small.Save(path.c_str());
  const std::string before = SavedBytes(small);
  for (int i = 0; i < 20000; ++i) {
    large.Add("string number " + std::to_string(i));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      large.Save(path.c_str());
    } catch (const std::system_error &e) {
      _exit(std::string(e.what()).find(path) != std::string::npos ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

} // namespace
