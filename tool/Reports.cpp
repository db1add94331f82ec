// The commands about a whole tree file: dump, stats and verify.
#include "Arguments.h"
#include "Commands.h"
#include "Output.h"
#include "Records.h"
#include "TreeFile.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace tool {

namespace {

// The one FILE operand of a report. Given verify, --no-verify may come too
// and clears it; given format, --format.
std::string FileOperand(int argc, char **argv, bool *verify = nullptr,
                        Format *format = nullptr) {
  // A rule is pushed only for a pointer the caller gave: Verify gives neither and parses with an
  // empty list, Dump and Stats take both options.
  std::vector<OptionRule> rules;
  if (verify != nullptr) {
    rules.push_back({kNoVerify, 0, false});
  }
  if (format != nullptr) {
    rules.push_back({kFormatOption, 0, true});
  }
  const std::vector<std::string> operands = ParseOptions(
      argc, argv, rules, [&](std::string_view name, const char *value) {
        // Takes every name but kNoVerify for --format, so it relies on ParseOptions passing on
        // only names listed in rules. A third option needs a branch of its own, or its value would
        // go to ParseFormat.
        if (name == kNoVerify) {
          *verify = false;
        } else {
          *format = ParseFormat(value);
        }
      });
  RequireOperands(operands, {"FILE"}, 1);
  return operands[0];
}

std::string Version(const CStringTreeSnapshot::Facts &facts) {
  return std::to_string(facts.major) + "." + std::to_string(facts.minor);
}

// Bytes a string with a tenth's precision, or "-" for no string.
std::string BytesAString(const CStringTreeSnapshot::Facts &facts) {
  // Dividing by zero strings would print as inf or nan. WriteFacts tests strings again for JSON,
  // where a bare dash is no value.
  if (facts.strings == 0) {
    return "-";
  }
  // Room for the largest result: a 64-bit byte count over one string has 20 digits, then the
  // point, one decimal and the NUL, 23 characters. For 1000 bytes and 300 strings the text is 3.3.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(facts.bytes) /
                    static_cast<double>(facts.strings));
  return text;
}

const char *YesNo(bool yes) { return yes ? "yes" : "no"; }

void PrintFacts(const CStringTreeSnapshot::Facts &facts) {
  std::printf("format version: %s\n", Version(facts).c_str());
  std::printf("file bytes: %" PRIu64 "\n", facts.bytes);
  std::printf("strings: %" PRIu64 "\n", facts.strings);
  std::printf("nodes: %" PRIu64 "\n", facts.nodes);
  std::printf("bytes a string: %s\n", BytesAString(facts).c_str());
  std::printf("longest string: %" PRIu32 "\n", facts.longest);
  std::printf("counts: %s\nvalues: %s\nsorted: %s\n", YesNo(facts.counts),
              YesNo(facts.values), YesNo(facts.sorted));
  for (const CStringTreeSnapshot::Section &section : facts.sections) {
    std::printf("section: %s offset %" PRIu64 " size %" PRIu64 "\n",
                section.name.c_str(), section.offset, section.size);
  }
}

// The facts as a record: one object in JSON, one 'name<TAB>value' line a
// fact in TSV (and 'section<TAB>name<TAB>offset<TAB>size' a section).
void WriteFacts(Format format, const CStringTreeSnapshot::Facts &facts) {
  // Fields hold only a string_view, so both strings have to outlive the WriteRecord calls below.
  const std::string version = Version(facts);
  const std::string perString = BytesAString(facts);
  if (format == Format::Tsv) {
    // Outside JSON the record's field names are not written, so they stay empty and the fact's
    // name goes in as the first value: 3 strings give the word strings, a tab and 3.
    WriteRecord(format, {Text("", "format_version"), Text("", version)});
    WriteRecord(format, {Text("", "file_bytes"), Number("", facts.bytes)});
    WriteRecord(format, {Text("", "strings"), Number("", facts.strings)});
    WriteRecord(format, {Text("", "nodes"), Number("", facts.nodes)});
    WriteRecord(format, {Text("", "bytes_a_string"), Text("", perString)});
    WriteRecord(format,
                {Text("", "longest_string"), Number("", facts.longest)});
    WriteRecord(format, {Text("", "counts"), Flag("", facts.counts)});
    WriteRecord(format, {Text("", "values"), Flag("", facts.values)});
    WriteRecord(format, {Text("", "sorted"), Flag("", facts.sorted)});
    for (const CStringTreeSnapshot::Section &section : facts.sections) {
      WriteRecord(format,
                  {Text("", "section"), Text("", section.name),
                   Number("", section.offset), Number("", section.size)});
    }
    return;
  }
  std::string sections = "[";
  for (const CStringTreeSnapshot::Section &section : facts.sections) {
    // A size of 1 means that only the bracket stands there, so the first section gets no comma;
    // without sections the text ends as [].
    sections += sections.size() == 1 ? "" : ", ";
    sections += JsonObject({Text("name", section.name),
                            Number("offset", section.offset),
                            Number("size", section.size)});
  }
  sections += "]";
  // perString goes in as Json so that 3.3 is written as a number without quotes. With no strings
  // it is a dash, which JSON cannot hold, so a null takes its place.
  WriteRecord(format,
              {Text("format_version", version),
               Number("file_bytes", facts.bytes),
               Number("strings", facts.strings), Number("nodes", facts.nodes),
               facts.strings != 0 ? Json("bytes_a_string", perString)
                                  : Null("bytes_a_string"),
               Number("longest_string", facts.longest),
               Flag("counts", facts.counts), Flag("values", facts.values),
               Flag("sorted", facts.sorted), Json("sections", sections)});
}

} // namespace

int Dump(int argc, char **argv) {
  bool verify = true;
  Format format = Format::Plain;
  const std::string path = FileOperand(argc, argv, &verify, &format);
  // Plain is TSV: every field already.
  const Format written = format == Format::Json ? format : Format::Tsv;
  // The walk runs inside WithTreeFile, so a FormatError met on the way leaves as a Failure naming
  // the path. In JSON a string that is not UTF-8 throws too, after the records before it went to
  // WriteRecord.
  WithTreeFile(path, verify, [written](const CStringTreeSnapshot &tree) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      WriteRecord(written, {Text("string", it.Text()),
                            Number("count", static_cast<uint64_t>(it.Count())),
                            Number("value", it.Value())});
    }
  });
  return 0;
}

// The check of the records runs here as well unless --no-verify is given, so a damaged one stops
// the command before any fact is printed.
int Stats(int argc, char **argv) {
  bool verify = true;
  Format format = Format::Plain;
  const std::string path = FileOperand(argc, argv, &verify, &format);
  WithTreeFile(path, verify, [format](const CStringTreeSnapshot &tree) {
    if (format == Format::Plain) {
      PrintFacts(tree.Describe());
    } else {
      WriteFacts(format, tree.Describe());
    }
  });
  return 0;
}

int Verify(int argc, char **argv) {
  const std::string path = FileOperand(argc, argv);
  // The work is empty because opening and checking are the whole job. Both report trouble by
  // throwing, so the ok line is reached only when they pass.
  WithTreeFile(path, true, [](const CStringTreeSnapshot &) {});
  Write(path);
  Write(": ok");
  EndLine();
  return 0;
}

} // namespace tool
