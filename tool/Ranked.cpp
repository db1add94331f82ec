// The ranked and forgiving queries: complete (the most frequent strings
// under a prefix) and near (the strings within a few edits of a text, or
// with --prefix those that begin within them), from a mapped tree file.
#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "LineReader.h"
#include "Output.h"
#include "QueryOptions.h"
#include "Records.h"
#include "TreeFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

namespace {

constexpr uint64_t kDefaultTop = 10;

// After each answer to a line of standard input, an empty line (no answer
// line is empty: each holds a tab), so that a reader through a pipe knows
// where it ends; in JSON each record names its query instead.
std::function<void()> AnswerEnd(const QueryOptions &options) {
  if (options.format == Format::Json) {
    // An empty function, so AnswerEach has nothing to call after a line.
    return {};
  }
  return [] { EndLine(); };
}

// The value of --by: whether answers rank by value rather than count.
bool ParseByValue(const char *word) {
  // The 1 is the place of "value" in the list, counted from 0, so the order of the two words
  // carries the meaning: swapped, --by count would rank by value.
  return ParseChoice("--by", word, {"count", "value"}) == 1;
}

} // namespace

// Settles the whole command line before the tree is opened, so bad usage is reported without
// reading FILE. All answering happens inside the callback, because the tree lives only as long as
// WithTreeFile runs.
int Complete(int argc, char **argv) {
  QueryOptions options;
  uint64_t top = kDefaultTop;
  bool byValue = false;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv, QueryRules({{"top", 'k', true}, {"by", 0, true}}, true),
      [&](std::string_view name, const char *value) {
        if (TakeCommon(options, name, value)) {
          return;
        }
        // A name that is neither common nor "by" is taken as top, so an option added to the rules
        // needs a branch here, or its value would be read as the number of answers.
        if (name == "by") {
          byValue = ParseByValue(value);
        } else {
          // SIZE_MAX as the bound lets the later cast to size_t keep the number whole where size_t
          // is narrower than 64 bits.
          top = ParseOptionNumber(name, value, SIZE_MAX);
        }
      });
  // Comes before operands[0] and operands[1] are read, which need both to be there.
  RequireOperands(operands, {"FILE", "PREFIX"}, 2);
  WithTreeFile(
      operands[0], options.verify, [&](const CStringTreeSnapshot &tree) {
        AnswerEach({operands[1]}, options.crlf, AnswerEnd(options),
                   [&](std::string_view prefix) {
                     const auto k = static_cast<size_t>(top);
                     for (const stringtree::Entry &e :
                          byValue ? tree.TopByValue(prefix, k)
                                  : tree.TopByCount(prefix, k)) {
                       const auto count = static_cast<uint64_t>(e.count);
                       if (options.format == Format::Json) {
                         WriteRecord(Format::Json, {Text("query", prefix),
                                                    Text("string", e.text),
                                                    Number("count", count),
                                                    Number("value", e.value)});
                       } else if (options.format == Format::Tsv) {
                         WriteRecord(Format::Tsv, {Text("string", e.text),
                                                   Number("count", count),
                                                   Number("value", e.value)});
                       } else {
                         // Plain leaves the value out but is written through the same
                         // tab-separated path: a string counted 3 times with value 7 gives
                         // 'string<TAB>3' here and 'string<TAB>3<TAB>7' for tsv.
                         WriteRecord(Format::Tsv, {Text("string", e.text),
                                                   Number("count", count)});
                       }
                     }
                   });
      });
  return 0;
}

int Near(int argc, char **argv) {
  QueryOptions query;
  bool prefix = false;
  bool ranked = false; // --top given: the best N, not every string
  uint64_t edits = 1;
  uint64_t top = kDefaultTop;
  CStringTreeSnapshot::NearOptions options;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv,
      QueryRules({{"edits", 'd', true},
                  {"prefix", 'p', false},
                  {"top", 'k', true},
                  {"by", 0, true},
                  {"transpositions", 't', false},
                  {"ignore-case", 'i', false}},
                 true),
      [&](std::string_view name, const char *value) {
        if (TakeCommon(query, name, value)) {
          return;
        }
        if (name == "prefix") {
          prefix = true;
        } else if (name == "transpositions") {
          options.transpositions = true;
        } else if (name == "ignore-case") {
          options.caseSensitive = false;
        } else if (name == "top") {
          top = ParseOptionNumber(name, value, SIZE_MAX);
          // Set even by -k 10, which equals the default: giving the option is what turns the
          // listing into a ranking. --by alone does not set it, so without -k or --prefix the
          // listing still comes from tree.Near.
          ranked = true;
        } else if (name == "by") {
          options.rankByValue = ParseByValue(value);
        } else {
          edits = ParseOptionNumber(name, value, UINT64_MAX);
          // Checked on the full 64 bits, before the cast to unsigned below: with a 32-bit
          // unsigned, 4294967297 would otherwise be cut to 1 and pass as a valid distance.
          if (edits > 3) {
            throw UsageError("--edits is at most 3, not " + std::string(value));
          }
        }
      });
  RequireOperands(operands, {"FILE", "TEXT"}, 2);
  const auto maxEdits = static_cast<unsigned>(edits);
  WithTreeFile(operands[0], query.verify, [&](const CStringTreeSnapshot &tree) {
    AnswerEach(
        {operands[1]}, query.crlf, AnswerEnd(query),
        [&](std::string_view text) {
          const auto k = static_cast<size_t>(top);
          // --prefix wins over --top: with both, top only sets how many completions are asked for,
          // and without --top that is kDefaultTop. The last case takes no k, so its list is not
          // cut to a number.
          const std::vector<stringtree::NearMatch> found =
              prefix   ? tree.CompleteNear(text, maxEdits, k, options)
              : ranked ? tree.Suggest(text, maxEdits, k, options)
                       : tree.Near(text, maxEdits, options);
          for (const stringtree::NearMatch &m : found) {
            const auto count = static_cast<uint64_t>(m.count);
            if (query.format == Format::Json) {
              WriteRecord(Format::Json,
                          {Text("query", text), Text("string", m.text),
                           Number("count", count), Number("value", m.value),
                           Number("edits", m.edits)});
            } else if (query.format == Format::Tsv) {
              WriteRecord(Format::Tsv,
                          {Text("string", m.text), Number("count", count),
                           Number("value", m.value), Number("edits", m.edits)});
            } else {
              // Without the value, edits is the third column here, while in tsv it is the fourth.
              WriteRecord(Format::Tsv,
                          {Text("string", m.text), Number("count", count),
                           Number("edits", m.edits)});
            }
          }
        });
  });
  return 0;
}

} // namespace tool
