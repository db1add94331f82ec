/*
 * Turns a list of fields into one line of output, as a JSON object or as values split by tabs;
 * plain is written like TSV. A JSON record is built whole before any of it is written, so a string
 * that is not UTF-8 throws with nothing of its record sent. TSV values go out one by one.
 */
#include "Records.h"

#include "Arguments.h"
#include "Failure.h"
#include "Output.h"

#include <charconv>
#include <string_view>

namespace tool {

namespace {

// The length of the UTF-8 sequence that begins text, or 0 when none does
// (a stray or overlong byte, a surrogate, a code point past U+10FFFF).
size_t Utf8Length(std::string_view text) {
  // The text must not be empty, which the loop in AppendJsonString sees to.
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length;
  unsigned char low = 0x80, high = 0xBF; // the second byte's range
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Some leads narrow the second byte: after 0xE0 a lower one would be overlong, and after 0xED
    // a higher one would make a surrogate. So E2 82 AC gives 3, but ED A0 80 gives 0, as A0 is
    // above 9F.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Likewise 0xF0 needs at least 0x90 to avoid an overlong form, and 0xF4 at most 0x8F to stay
    // within U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return length;
}

void AppendJsonString(std::string &to, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  to += '"';
  const std::string_view whole = text;
  while (!text.empty()) {
    const size_t length = Utf8Length(text);
    if (length == 0) {
      // The message quotes the whole string, not just the part still left to write.
      throw Failure("the string " + Quoted(whole, true) +
                    " is not UTF-8, so it cannot be written as JSON "
                    "(--format tsv writes it as it is)");
    }
    const auto c = static_cast<unsigned char>(text[0]);
    if (c == '"' || c == '\\') {
      to += '\\';
      to += static_cast<char>(c);
    } else if (c == '\n') {
      to += "\\n";
    } else if (c == '\t') {
      to += "\\t";
    } else if (c == '\r') {
      to += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      to += "\\u00";
      to += kHex[c >> 4];
      to += kHex[c & 15];
    } else {
      to.append(text.data(), length);
    }
    text.remove_prefix(length);
  }
  to += '"';
}

void AppendNumber(std::string &to, uint64_t number) {
  char digits[24];
  const auto done = std::to_chars(digits, digits + sizeof digits, number);
  to.append(digits, done.ptr);
}

void AppendJsonValue(std::string &to, const Field &field) {
  switch (field.kind) {
  case Field::Kind::Text:
    AppendJsonString(to, field.text);
    break;
  case Field::Kind::Number:
    AppendNumber(to, field.number);
    break;
  case Field::Kind::Flag:
    to += field.number != 0 ? "true" : "false";
    break;
  case Field::Kind::Null:
    to += "null";
    break;
  case Field::Kind::Json:
    // The text goes in without quotes or escapes, so it must already be JSON.
    to += field.text;
    break;
  }
}

void WriteTsvValue(const Field &field) {
  switch (field.kind) {
  case Field::Kind::Text:
  case Field::Kind::Json:
    Write(field.text);
    break;
  case Field::Kind::Number:
    WriteNumber(field.number);
    break;
  case Field::Kind::Flag:
    Write(field.number != 0 ? "yes" : "no");
    break;
  // Nothing is written, but WriteRecord still puts the tabs around it, so later columns keep their
  // places.
  case Field::Kind::Null:
    break;
  }
}

} // namespace

Format ParseFormat(const char *word) {
  // The order must match the words passed to ParseChoice.
  static const Format kFormats[] = {Format::Plain, Format::Tsv, Format::Json};
  return kFormats[ParseChoice(kFormatOption, word, {"plain", "tsv", "json"})];
}

std::string JsonObject(std::initializer_list<Field> fields) {
  std::string json = "{";
  for (const Field &field : fields) {
    // A size of 1 means that only the '{' is there, so the first field gets no comma. Names are
    // not escaped and must need no escaping. Two fields give {"count": 3, "value": null}.
    json += json.size() == 1 ? "\"" : ", \"";
    json += field.name;
    json += "\": ";
    AppendJsonValue(json, field);
  }
  json += '}';
  return json;
}

void WriteRecord(Format format, std::initializer_list<Field> fields) {
  if (format == Format::Json) {
    Write(JsonObject(fields));
  } else {
    bool first = true;
    for (const Field &field : fields) {
      if (!first) {
        Write("\t");
      }
      first = false;
      WriteTsvValue(field);
    }
  }
  EndLine();
}

} // namespace tool
