// The commands about a whole tree file: dump, stats and verify.
#include "Arguments.h"
#include "Commands.h"
#include "Output.h"
#include "TreeFile.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace tool {

namespace {

// The one operand FILE of a command with no options.
// The one FILE operand of a report; given verify, --no-verify may come too
// and clears it.
std::string FileOperand(int argc, char **argv, bool *verify = nullptr) {
  std::vector<OptionRule> rules;
  if (verify != nullptr) {
    rules.push_back({kNoVerify, 0, false});
  }
  const std::vector<std::string> operands =
      ParseOptions(argc, argv, rules,
                   [&](std::string_view, const char *) { *verify = false; });
  RequireOperands(operands, {"FILE"}, 1);
  return operands[0];
}

const char *YesNo(bool yes) { return yes ? "yes" : "no"; }

void PrintFacts(const CStringTreeSnapshot::Facts &facts) {
  std::printf("format version: %u.%u\n", unsigned{facts.major},
              unsigned{facts.minor});
  std::printf("file bytes: %" PRIu64 "\n", facts.bytes);
  std::printf("strings: %" PRIu64 "\n", facts.strings);
  std::printf("nodes: %" PRIu64 "\n", facts.nodes);
  if (facts.strings != 0) {
    std::printf("bytes a string: %.1f\n",
                static_cast<double>(facts.bytes) /
                    static_cast<double>(facts.strings));
  } else {
    std::printf("bytes a string: -\n");
  }
  std::printf("longest string: %" PRIu32 "\n", facts.longest);
  std::printf("counts: %s\nvalues: %s\nsorted: %s\n", YesNo(facts.counts),
              YesNo(facts.values), YesNo(facts.sorted));
  for (const CStringTreeSnapshot::Section &section : facts.sections) {
    std::printf("section: %s offset %" PRIu64 " size %" PRIu64 "\n",
                section.name.c_str(), section.offset, section.size);
  }
}

} // namespace

int Dump(int argc, char **argv) {
  bool verify = true;
  const std::string path = FileOperand(argc, argv, &verify);
  WithTreeFile(path, verify, [](const CStringTreeSnapshot &tree) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      Write(it.Text());
      Write("\t");
      WriteNumber(static_cast<uint64_t>(it.Count()));
      Write("\t");
      WriteNumber(it.Value());
      EndLine();
    }
  });
  return 0;
}

int Stats(int argc, char **argv) {
  bool verify = true;
  const std::string path = FileOperand(argc, argv, &verify);
  WithTreeFile(path, verify, [](const CStringTreeSnapshot &tree) {
    PrintFacts(tree.Describe());
  });
  return 0;
}

int Verify(int argc, char **argv) {
  const std::string path = FileOperand(argc, argv);
  WithTreeFile(path, true, [](const CStringTreeSnapshot &) {});
  Write(path);
  Write(": ok");
  EndLine();
  return 0;
}

} // namespace tool
