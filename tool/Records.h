// Answers as records of named fields, written in the format the caller
// chose: tab-separated values, or one JSON object a line.
#ifndef STRINGTREE_TOOL_RECORDS_H
#define STRINGTREE_TOOL_RECORDS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tool {

// The option that chooses a format, and its values.
constexpr const char *kFormatOption = "format";
enum class Format { Plain, Tsv, Json };

// The format --format names; throws UsageError for another word.
Format ParseFormat(const char *word);

// One field of a record. A string may hold any byte; JSON takes only UTF-8
// and throws Failure for another string.
struct Field {
  enum class Kind { Text, Number, Flag, Null, Json };
  const char *name;
  Kind kind;
  std::string_view text; // of Text, and of Json: JSON already written
  uint64_t number = 0;   // of Number, and of Flag (0 or 1)
};

inline Field Text(const char *name, std::string_view text) {
  return {name, Field::Kind::Text, text};
}
inline Field Number(const char *name, uint64_t number) {
  return {name, Field::Kind::Number, {}, number};
}
inline Field Flag(const char *name, bool flag) {
  return {name, Field::Kind::Flag, {}, flag ? 1u : 0u};
}
inline Field Null(const char *name) { return {name, Field::Kind::Null, {}}; }
inline Field Json(const char *name, std::string_view json) {
  return {name, Field::Kind::Json, json};
}

// A JSON object of the fields, in their order.
std::string JsonObject(std::initializer_list<Field> fields);

// Writes the record and ends its line: as a JSON object for Json, and
// otherwise its fields' values split by tabs (a flag as yes or no, a null
// as nothing, JSON as it is).
void WriteRecord(Format format, std::initializer_list<Field> fields);

} // namespace tool

#endif
