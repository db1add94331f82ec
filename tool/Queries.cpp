// The queries of strings: find, prefix and longest, each answering on
// standard output from a mapped tree file.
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
#include <optional>
#include <string>
#include <vector>

namespace tool {

namespace {

// The query strings after FILE; none at all stands for standard input.
std::vector<std::string>
QueryStrings(const std::vector<std::string> &operands) {
  // Skips operands[0], the tree file, so operands must not be empty: callers run RequireOperands
  // first. For FILE a b the result is a, b.
  std::vector<std::string> strings(operands.begin() + 1, operands.end());
  if (strings.empty()) {
    strings.push_back("-");
  }
  return strings;
}

} // namespace

// Answers each query string with one record. The options only set flags; the lookup itself happens
// in the inner lambda, once per string, while the tree is mapped.
int Find(int argc, char **argv) {
  QueryOptions options;
  bool caseSensitive = true;
  bool printKey = false;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv,
      QueryRules({{"ignore-case", 'i', false}, {"print-key", 0, false}}, true),
      [&](std::string_view name, const char *value) {
        if (TakeCommon(options, name, value)) {
          return;
        }
        if (name == "print-key") {
          printKey = true;
        } else {
          // Reached only for ignore-case, since TakeCommon and the test above took the other
          // names. A new option in the rules needs its own branch, or it would switch off case
          // sensitivity here.
          caseSensitive = false;
        }
      });
  RequireOperands(operands, {"FILE"}, SIZE_MAX);
  WithTreeFile(
      operands[0], options.verify, [&](const CStringTreeSnapshot &tree) {
        AnswerEach(
            QueryStrings(operands), options.crlf, {},
            [&](std::string_view text) {
              const auto count = static_cast<uint64_t>(
                  caseSensitive ? tree.Find(text)
                                : tree.CountIgnoringCase(text));
              // Plain is never passed to WriteRecord: it becomes a Tsv record with fewer fields,
              // the count alone or the string and count. print-key therefore matters only here, as
              // the other formats carry the string anyway.
              if (options.format == Format::Plain) {
                if (printKey) {
                  WriteRecord(Format::Tsv,
                              {Text("string", text), Number("count", count)});
                } else {
                  WriteRecord(Format::Tsv, {Number("count", count)});
                }
                return;
              }
              // A value belongs to one stored string: none for a caseless sum.
              const std::optional<uint32_t> value =
                  caseSensitive ? tree.Value(text) : std::nullopt;
              // The test is whether a value is present, not whether it is zero, so a stored value
              // of 0 is written as 0 and only a missing one as null.
              WriteRecord(options.format,
                          {Text("string", text), Number("count", count),
                           value ? Number("value", *value) : Null("value")});
            });
      });
  return 0;
}

// Lists the stored strings that begin with PREFIX, writing each as the walk reaches it, so nothing
// is collected in memory first.
int Prefix(int argc, char **argv) {
  QueryOptions options;
  bool caseSensitive = true;
  uint64_t limit = UINT64_MAX;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv,
      QueryRules({{"ignore-case", 'i', false}, {"limit", 'n', true}}, false),
      [&](std::string_view name, const char *value) {
        if (TakeCommon(options, name, value)) {
          return;
        }
        if (name == "limit") {
          limit = ParseOptionNumber(name, value, UINT64_MAX);
        } else {
          caseSensitive = false;
        }
      });
  RequireOperands(operands, {"FILE", "PREFIX"}, 2);
  WithTreeFile(
      operands[0], options.verify, [&](const CStringTreeSnapshot &tree) {
        // The callback writes an entry before it compares with the limit, so without this return a
        // limit of 0 would still list one string.
        if (limit == 0) {
          return;
        }
        uint64_t listed = 0;
        tree.ForEachWithPrefix(
            operands[1],
            [&](const stringtree::Entry &entry) {
              if (options.format == Format::Plain) {
                WriteRecord(Format::Tsv, {Text("string", entry.text)});
              } else {
                WriteRecord(
                    options.format,
                    {Text("string", entry.text),
                     Number("count", static_cast<uint64_t>(entry.count)),
                     Number("value", entry.value)});
              }
              // Returning false ends the walk. With a limit of 2, the first entry gives 1 < 2 and
              // goes on; the second is written, gives 2 < 2 and stops.
              return ++listed < limit;
            },
            caseSensitive);
      });
  return 0;
}

// Finds, for each query string, the longest stored string that it begins with, and writes that
// prefix with its count.
int Longest(int argc, char **argv) {
  QueryOptions options;
  std::optional<char> separator; // whole segments only, when given
  const std::vector<std::string> operands = ParseOptions(
      argc, argv, QueryRules({{"separator", 's', true}}, true),
      [&](std::string_view name, const char *value) {
        if (TakeCommon(options, name, value)) {
          return;
        }
        // Counts bytes, not characters: an empty value is refused, and so is a character that
        // UTF-8 encodes in several bytes.
        if (std::string_view(value).size() != 1) {
          throw UsageError(std::string("--separator needs one byte, not '") +
                           value + "'");
        }
        separator = value[0];
      });
  RequireOperands(operands, {"FILE"}, SIZE_MAX);
  WithTreeFile(
      operands[0], options.verify, [&](const CStringTreeSnapshot &tree) {
        AnswerEach(
            QueryStrings(operands), options.crlf, {},
            [&](std::string_view text) {
              const CStringTreeSnapshot::PrefixMatch match =
                  separator ? tree.LongestSegmentPrefixOf(text, *separator)
                            : tree.LongestPrefixOf(text);
              // A view into the query text itself, cut to the match: with "car" stored and
              // "cartoon" asked, a length of 3 gives "car".
              const std::string_view found = text.substr(0, match.length);
              const auto count = static_cast<uint64_t>(match.count);
              if (options.format != Format::Plain) {
                // A count of 0 marks no match. Prefix and value then become null while the count
                // stays 0, so every record has the same four fields.
                const bool none = count == 0;
                WriteRecord(
                    options.format,
                    {Text("string", text),
                     none ? Null("prefix") : Text("prefix", found),
                     Number("count", count),
                     none ? Null("value") : Number("value", match.value)});
              } else if (count != 0) {
                WriteRecord(Format::Tsv,
                            {Text("prefix", found), Number("count", count)});
              } else {
                // Keeps one output line per query, so that the answers can be paired with the
                // queries by position.
                EndLine(); // none: an empty line
              }
            });
      });
  return 0;
}

} // namespace tool
