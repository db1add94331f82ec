// The built program when memory runs out. It runs under address-space limits
// (RLIMIT_AS, set in the child before exec) that grow from too small to load
// it to enough for the whole run. Once the program gets going, every run
// either completes or ends with status 1 and one line on standard error that
// names the phase, and what it printed before is there, line for line as in
// a normal run.
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct LimitedRun {
  bool exited;    // false when a signal ended it
  int exitStatus; // when it exited
  std::string output;
  std::string errors;
};

// Runs the program in dir with its address space limited to bytes, standard
// input from /dev/null, and an alarm in case it hangs.
LimitedRun RunWithAddressLimit(const std::filesystem::path &dir, rlim_t bytes) {
  const std::string out = (dir / "out.txt").string();
  const std::string err = (dir / "err.txt").string();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const rlimit limit{bytes, bytes};
    if (in < 0 || outFd < 0 || errFd < 0 || dup2(in, 0) < 0 ||
        dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(dir.c_str()) != 0 ||
        setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(126);
    }
    alarm(120);
    execl(STRINGTREE_DRIVER_PATH, STRINGTREE_DRIVER_PATH,
          static_cast<char *>(nullptr));
    _exit(126);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "could not start " << STRINGTREE_DRIVER_PATH;
    return {false, -1, "", ""};
  }
  return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          ReadFile(out), ReadFile(err)};
}

// Report lines vary with the clock and the seed; everything else is fixed.
std::string MaskReports(const std::string &output) {
  static const std::regex report(
      R"((\d+)\t-?[0-9.e+\-]+\t seconds \(\d+ duplicates\))");
  return std::regex_replace(output, report, "$1\t*\t seconds (* duplicates)");
}

// The phase named by the out-of-memory line, or "" when errors is not
// exactly that line.
std::string OutOfMemoryPhase(const std::string &errors) {
  static const std::regex line("stringtree_driver: out of memory in (.+)\n");
  std::smatch match;
  return std::regex_match(errors, match, line) ? match[1].str() : "";
}

TEST(ProgramOutOfMemory, EndsWithOneLineNamingThePhase) {
#ifdef STRINGTREE_SANITIZED
  GTEST_SKIP() << "a sanitizer runtime cannot start under a small "
                  "address-space limit";
#endif
  const std::set<std::string> phases{"start-up", "manual test", "word file",
                                     "benchmark", "verdict"};
  const std::string transcript = ReadFile(STRINGTREE_TRANSCRIPT_PATH);
  ASSERT_FALSE(transcript.empty());
  TempDir dir;
  WriteFile(dir.Path() / "readme.txt", "tree tree, I i The the\n");

  constexpr rlim_t kStep = 128 << 10;
  bool going = false; // a run has ended the program's own way
  std::set<std::string> phasesHit;
  bool outputKept = false; // a failed run had printed lines before
  rlim_t limit = 2 << 20;
  for (; limit <= rlim_t(512) << 20; limit += kStep) {
    const LimitedRun run = RunWithAddressLimit(dir.Path(), limit);
    const bool completed = run.exited && run.exitStatus == 0;
    const std::string phase = OutOfMemoryPhase(run.errors);
    const bool failedCleanly =
        run.exited && run.exitStatus == 1 && phases.count(phase) == 1;
    if (!going && !completed && !failedCleanly && run.output.empty()) {
      continue; // the loader or the C++ runtime could not start it
    }
    going = true;
    SCOPED_TRACE("address-space limit " + std::to_string(limit >> 10) + " KiB");
    if (completed) {
      break;
    }
    ASSERT_TRUE(failedCleanly) << "exited: " << run.exited << ", status "
                               << run.exitStatus << ", standard error:\n"
                               << run.errors;
    phasesHit.insert(phase);
    const std::string masked = MaskReports(run.output);
    EXPECT_EQ(masked, transcript.substr(0, masked.size()));
    EXPECT_TRUE(masked.empty() || masked.back() == '\n');
    outputKept = outputKept || !masked.empty();
  }
  EXPECT_LE(limit, rlim_t(512) << 20) << "no limit let the program finish";
  EXPECT_EQ(phasesHit.count("start-up"), 1u);
  EXPECT_TRUE(outputKept) << "no run ran out of memory after printing";
}

} // namespace
