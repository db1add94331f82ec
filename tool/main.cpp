// stringtree: builds tree files from lines of text and answers queries on
// them. `stringtree --help` tells the commands; Usage.cpp holds that text.
#include "Commands.h"
#include "Failure.h"
#include "LineReader.h"
#include "Output.h"
#include "StandardDescriptors.h"
#include "Usage.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

struct Command {
  const char *name;
  // Gets the whole argc and argv, with the command's name still at argv[1]; what it returns
  // becomes the exit status.
  int (*run)(int argc, char **argv);
};

const Command kCommands[] = {
    {"build", tool::Build},   {"find", tool::Find},
    {"prefix", tool::Prefix}, {"longest", tool::Longest},
    {"dump", tool::Dump},     {"stats", tool::Stats},
    {"verify", tool::Verify}, {"complete", tool::Complete},
    {"near", tool::Near},     {"merge", tool::Merge},
};

int Fail(const char *problem) {
  std::fflush(stdout); // what was answered before stays before the error
  std::fprintf(stderr, "stringtree: %s\n", problem);
  return 1;
}

int BadUsage(const tool::UsageError &error) {
  // An error with an empty message prints the usage line alone.
  if (*error.what() != '\0') {
    std::fprintf(stderr, "stringtree: %s\n", error.what());
  }
  tool::PrintUsageLine(stderr, error.command);
  return 2;
}

int Run(const Command &command, int argc, char **argv) {
  try {
    return command.run(argc, argv);
  } catch (tool::UsageError &error) {
    error.command = command.name;
    // Rethrows the same object, caught by non-const reference, so main sees the name set above and
    // BadUsage prints this command's usage line.
    throw;
  }
}

// Runs the command argv[1] names, or the tool's own --help and --version.
int Dispatch(int argc, char **argv) {
  if (argc < 2) {
    throw tool::UsageError("no command given");
  }
  const std::string word = argv[1];
  if (word == "-h" || word == "--help") {
    throw tool::HelpAsked{};
  }
  if (word == "-V" || word == "--version") {
    tool::Write(tool::VersionText());
    return 0;
  }
  for (const Command &command : kCommands) {
    if (word == command.name) {
      return Run(command, argc, argv);
    }
  }
  // Thrown outside Run, so no command name is filled in here.
  throw tool::UsageError("unknown command '" + word + "'");
}

} // namespace

int main(int argc, char **argv) {
  tool::GuardStandardDescriptors();
  try {
    int status = 0;
    // The inner try turns a request for help or the version, thrown from any depth, back into
    // normal flow: status stays 0 and FinishOutput still runs.
    try {
      status = Dispatch(argc, argv);
    } catch (const tool::HelpAsked &) {
      tool::Write(tool::HelpText());
    } catch (const tool::VersionAsked &) {
      tool::Write(tool::VersionText());
    }
    // Stands inside the outer try, so an exception from finishing the output ends in exit status 1
    // instead of a reported success.
    tool::FinishOutput();
    return status;
  } catch (const tool::UsageError &error) {
    return BadUsage(error);
  } catch (const std::bad_alloc &) {
    return Fail("out of memory");
  } catch (const std::exception &error) {
    return Fail(error.what());
  }
}
