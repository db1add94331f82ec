// The ranked and forgiving queries: complete (the most frequent strings
// under a prefix) and near (the strings within a few edits of a text, or
// with --prefix those that begin within them), from a mapped tree file.
#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "LineReader.h"
#include "Output.h"
#include "TreeFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

namespace {

constexpr uint64_t kDefaultTop = 10;

// Answers the query operand, or each line of standard input for "-"; an
// answer read from standard input ends with an empty line (no answer line
// is empty: each holds a tab), so that a reader through a pipe knows where
// it ends, and goes out before the next line is waited for.
void AnswerQuery(const std::string &query,
                 const std::function<void(std::string_view)> &answer) {
  if (query != "-") {
    answer(query);
    return;
  }
  LineReader reader(query, Flush);
  while (reader.Next()) {
    answer(reader.String());
    EndLine();
  }
}

void WriteRow(std::string_view text, int32_t count) {
  Write(text);
  Write("\t");
  WriteNumber(static_cast<uint64_t>(count));
}

} // namespace

int Complete(int argc, char **argv) {
  bool verify = true;
  uint64_t top = kDefaultTop;
  const std::vector<std::string> operands =
      ParseOptions(argc, argv, {{"top", 'k', true}, {kNoVerify, 0, false}},
                   [&](std::string_view name, const char *value) {
                     if (name == kNoVerify) {
                       verify = false;
                     } else {
                       top = ParseOptionNumber(name, value, SIZE_MAX);
                     }
                   });
  RequireOperands(operands, {"FILE", "PREFIX"}, 2);
  WithTreeFile(operands[0], verify, [&](const CStringTreeSnapshot &tree) {
    AnswerQuery(operands[1], [&](std::string_view prefix) {
      for (const stringtree::Entry &e :
           tree.TopByCount(prefix, static_cast<size_t>(top))) {
        WriteRow(e.text, e.count);
        EndLine();
      }
    });
  });
  return 0;
}

int Near(int argc, char **argv) {
  bool verify = true;
  bool prefix = false;
  uint64_t edits = 1;
  uint64_t top = kDefaultTop;
  CStringTreeSnapshot::NearOptions options;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv,
      {{"edits", 'd', true},
       {"prefix", 'p', false},
       {"top", 'k', true},
       {"transpositions", 't', false},
       {"ignore-case", 'i', false},
       {kNoVerify, 0, false}},
      [&](std::string_view name, const char *value) {
        if (name == kNoVerify) {
          verify = false;
        } else if (name == "prefix") {
          prefix = true;
        } else if (name == "transpositions") {
          options.transpositions = true;
        } else if (name == "ignore-case") {
          options.caseSensitive = false;
        } else if (name == "top") {
          top = ParseOptionNumber(name, value, SIZE_MAX);
        } else {
          edits = ParseOptionNumber(name, value, UINT64_MAX);
          if (edits > 3) {
            throw UsageError("--edits is at most 3, not " + std::string(value));
          }
        }
      });
  RequireOperands(operands, {"FILE", "TEXT"}, 2);
  const auto maxEdits = static_cast<unsigned>(edits);
  WithTreeFile(operands[0], verify, [&](const CStringTreeSnapshot &tree) {
    AnswerQuery(operands[1], [&](std::string_view text) {
      const std::vector<stringtree::NearMatch> found =
          prefix ? tree.CompleteNear(text, maxEdits, static_cast<size_t>(top),
                                     options)
                 : tree.Near(text, maxEdits, options);
      for (const stringtree::NearMatch &m : found) {
        WriteRow(m.text, m.count);
        Write("\t");
        WriteNumber(m.edits);
        EndLine();
      }
    });
  });
  return 0;
}

} // namespace tool
