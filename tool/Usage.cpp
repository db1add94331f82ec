/*
 * Holds the tool's usage lines and help as constant text and puts them together on request. One
 * table of commands feeds the usage line of a single command, the list of names in the general
 * usage line and the body of the help, so a synopsis is written once and shown in both places.
 * PrintUsageLine writes to the stream it is given, while HelpText and VersionText return strings
 * and leave the writing to the caller. The table only describes: what runs a command is a separate
 * table in main.cpp, and no check ties the two, so a new command needs an entry in each.
 */
#include "Usage.h"

#include <tree/StringTreeVersion.h>

#include <string>

namespace tool {

namespace {

// A command's synopsis, its usage line, and what the help says of it.
struct CommandHelp {
  // Compared whole and with case by PrintUsageLine, so it has to be spelled as in the table of
  // main.cpp, whose name reaches that lookup through UsageError.
  const char *name;
  // Shown after "usage: stringtree " in a usage line and after two spaces in the help, so it holds
  // neither the program's name nor a line end; both users add their own.
  const char *synopsis; // after "stringtree "
  // Appended to the help exactly as it stands: it brings its own indent of six spaces and its own
  // last line end, without which the next command's synopsis would run on in the same line.
  const char *details;
};

// The order here is the order of the help and of the general usage line. The details are raw
// strings: '\n' in them prints as a backslash and an n, and the first parenthesis followed
// directly by a double quote would end the text. The synopses are ordinary literals joined from
// pieces, so each piece but the last ends in a space. Numbers in the text are copies of what the
// code does, such as the 10 of complete and near (kDefaultTop in Ranked.cpp) and the limit of 3
// edits (checked in Near), and have to be changed together with it.
const CommandHelp kCommands[] = {
    {"build",
     "build [INPUT...] -o OUT [--counts FILE] [--values FILE] [--unsorted] "
     "[-j N] "
     "[--memory SIZE] [-T DIR] [--crlf MODE] [--quiet] [--progress]",
     R"(      Reads one string a line from each INPUT ('-' for standard input) and
      writes the tree file OUT: a new file, renamed over OUT when complete
      (-o - writes it to standard output, unless that is a terminal). Every
      line is added once, so a repeated line counts again. Only '\n' ends a
      line: tabs and spaces belong to the string, and an empty line is the
      empty string. A line holding a NUL byte cannot be stored and is an
      error. An INPUT, --counts or --values must be given; '-' may be
      named once, as standard input is read once. When done it says on standard
      error what it wrote: strings read, distinct strings, the file's bytes
      and the seconds taken.
      --counts FILE  lines 'string<TAB>count' (split at the last tab; the
                     count a decimal number from 1 to 2^31 - 1) add each
                     string that many times, as that many lines would;
                     blank lines are skipped
      --values FILE  lines 'string<TAB>value' (split at the last tab; the
                     value a decimal number below 2^32) give each string its
                     value, the last line for a string winning; a string no
                     INPUT holds is added with count 1; blank lines are
                     skipped
      --unsorted     keep each branch's strings in insertion order, the
                     newest first, instead of signed byte order
      --jobs N       count on N threads (1 to 256; by default the cores,
                     at most 8), each taking the lines of its own first
                     bytes, and write the file on N threads; the file is
                     the same as with -j 1. An --unsorted tree is counted
                     on one thread, whatever N: its order is the order the
                     lines came in
      --memory SIZE  keep the count within about SIZE of memory (bytes, or
                     K, M, G or T; at least 64M; by default half of the
                     machine's memory, or of the control group's limit):
                     whenever the tree passes it, it is written as a
                     sorted run, a file with no name in DIR, and emptied;
                     at the end the runs merge into OUT, the same file as
                     without a bound. Not taken with --values or
                     --unsorted, which build in memory
      -T, --temporary-directory DIR
                     where the runs go: TMPDIR by default, else /tmp. They
                     have no names, so the system removes them however the
                     build ends
      --quiet        say nothing on standard error but errors
      --progress     show progress even when standard error is not a
                     terminal, and from the start
)"},
    {"merge", "merge INPUT... -o OUT [-j N] [--quiet]",
     R"(      Writes the tree file OUT of every string of the tree files INPUT: a
      string's count the sum of its counts, its value that of the last INPUT
      that holds it, so the files of shards of a text merge into the file
      that build writes of the whole text. Every INPUT is checked first,
      and OUT is then written as build writes it (a new file, renamed over
      OUT when complete), so OUT may be an INPUT. The INPUTs must be sorted
      (built without --unsorted). Memory does not grow with the files: they
      are mapped and walked together. When done it says on standard error
      what it wrote: inputs, distinct strings, the file's bytes and the
      seconds taken.
      --jobs N       walk the inputs on N threads (as build's); the file is
                     the same
      --quiet        say nothing on standard error but errors
)"},
    {"find",
     "find FILE [--ignore-case] [--print-key] [--format F] [--crlf MODE] "
     "[--no-verify] [STRING...|-]",
     R"(      Prints the count of each STRING, one a line, 0 when it is not stored;
      with --ignore-case, the sum of the counts of every stored string equal
      to it when ASCII case is ignored. --print-key prints
      'STRING<TAB>count', so answers can be read back against questions;
      --format tsv adds the string's value (none for --ignore-case).
)"},
    {"prefix",
     "prefix FILE PREFIX [--limit N] [--ignore-case] [--format F] "
     "[--no-verify]",
     R"(      Lists the stored strings that begin with PREFIX, one a line, in list
      order; at most N of them with --limit. --format tsv adds each one's
      count and value: 'string<TAB>count<TAB>value'.
)"},
    {"longest",
     "longest FILE [--separator C] [--format F] [--crlf MODE] [--no-verify] "
     "[STRING...|-]",
     R"(      Prints, for each STRING, the longest stored string that begins it and
      its count, as 'prefix<TAB>count', or an empty line when none does.
      --separator C  only a stored string that ends at a whole segment of
                     STRING: STRING's end, a C after it, or its own last
                     byte C ('/' routes "/api/admin/7" to "/api/admin",
                     not "/api/administrator" to it)
)"},
    {"complete",
     "complete FILE PREFIX|- [-k N] [--by count|value] [--format F] "
     "[--crlf MODE] [--no-verify]",
     R"(      Prints the N (10) most counted strings under PREFIX (with --by
      value, those of the highest values), ties in list order, as
      'string<TAB>count' (--format tsv adds the value).
)"},
    {"near",
     "near FILE TEXT|- [-d K] [--prefix] [-k N] [--by count|value] [-t] "
     "[-i] [--format F] [--crlf MODE] [--no-verify]",
     R"(      Prints the strings within K (1, at most 3) edits of TEXT in list
      order, as 'string<TAB>count<TAB>edits' (--format tsv adds the value
      before the edits); with -k N, the N best as a speller ranks them: the
      fewest edits first, then the most counted (--by value: the highest
      values), then list order; --prefix: the N (10) most counted (or of
      the highest values) that begin within K edits of it. -t counts a swap of two neighbours as one edit; -i
      ignores ASCII case. With '-' (both commands), each line of standard
      input is asked, each answer ending with an empty line (in JSON, each
      record names its query instead).
)"},
    {"dump", "dump FILE [--format F] [--no-verify]",
     R"(      Prints every stored string in list order as 'string<TAB>count<TAB>value'.
)"},
    {"stats", "stats FILE [--format F] [--no-verify]",
     R"(      Prints what the file's header says: the format version, the file's
      bytes, strings, nodes, bytes a string, the longest string, whether it
      stores counts (no: every count is 1) and values (no: every value is
      0), whether it is sorted, and each section's name, offset and size.
)"},
    {"verify", "verify FILE",
     R"(      Checks every checksum and record of FILE and prints 'FILE: ok'.
)"},
};

// Follows the help's first line directly and ends with the heading under which HelpText lists the
// table, so it has to stay the piece before the loop.
const char kIntroduction[] =
    R"(Builds tree files of counted strings and answers queries on them.

Commands:
)";

// Opens with a line end, which leaves an empty line after the last command's details. The short
// options listed here repeat the letters given in each command's option rules, such as 'k' for top
// and 'd' for edits in Ranked.cpp; a letter changed there has to be changed here and in the
// synopses.
const char kCommon[] =
    R"(
FILE is a tree file (a regular file: it is mapped, so a pipe cannot be
read). Every query checks every checksum and record of FILE before it
answers, so a damaged file is an error (exit 1) and never a wrong answer;
--no-verify skips the check for files already trusted.

find and longest read their strings from standard input, a line at a
time, when given '-' or no STRING, and complete and near when given '-';
each answer is written as soon as it is found.
Put '--' before strings that begin with '-'. Strings are printed as stored,
with no escapes, except in JSON.

Options:
  --crlf MODE    what a line that ends in '\r\n' means, where lines are read
                 (build's inputs and values, and the queries' standard
                 input): 'refuse' (the default) stops with an error naming
                 the line, 'strip' drops the '\r', 'keep' stores it as part
                 of the string
  --format F     'plain' (the default, as described above), 'tsv' (every
                 field, split by tabs) or 'json' (one JSON object a line,
                 with the fields named; a string that is not UTF-8 is an
                 error)
  -h, --help     print this help and exit (after a command too)
  -V, --version  print the library's version and exit (after a command too)
  -o OUT is --output OUT, -i is --ignore-case, -n N is --limit N,
  -s C is --separator C, -k N is --top N (complete, near), -d K is
  --edits K, -p is --prefix, -t is --transpositions, -q is --quiet, -j N
  is --jobs N (build, merge) and -m SIZE is --memory SIZE (build).

Exit status: 0 when done, 1 on an error (a file that cannot be read or
written, a damaged tree file, a bad input line), 2 on bad usage.
)";

std::string CommandNames() {
  std::string names;
  for (const CommandHelp &command : kCommands) {
    // The separator goes before each name but the first, told by the result still being empty, so
    // no bar is left at the end: "build", then "build|merge", then "build|merge|find". This relies
    // on the first name not being empty.
    names += names.empty() ? "" : "|";
    names += command.name;
  }
  return names;
}

} // namespace

// Finds the command by a plain walk of the table. The default empty command equals no name and so
// falls through to the general line, as does an unknown word; neither is an error here.
void PrintUsageLine(std::FILE *to, std::string_view command) {
  for (const CommandHelp &known : kCommands) {
    if (command == known.name) {
      std::fprintf(to, "usage: stringtree %s (--help tells more)\n",
                   known.synopsis);
      // Leaves at the match, or the general line would be printed after the command's own.
      return;
    }
  }
  // The string CommandNames returns lives until the end of this whole statement, so the pointer
  // from c_str() holds while fprintf reads it.
  std::fprintf(to,
               "usage: stringtree %s ARGUMENT... (stringtree --help tells "
               "more)\n",
               CommandNames().c_str());
}

// Builds the text anew at each call, in the order it is read: usage line, introduction, each
// command's synopsis and details, then what all commands share.
std::string HelpText() {
  std::string help = "usage: stringtree COMMAND ARGUMENT...\n";
  help += kIntroduction;
  for (const CommandHelp &command : kCommands) {
    // Two spaces against the six of the details make the synopsis stand out as the heading of its
    // entry.
    help += "  ";
    help += command.synopsis;
    help += "\n";
    help += command.details;
  }
  return help + kCommon;
}

std::string VersionText() {
  // The three pieces are joined by the compiler, which works only while STRINGTREE_VERSION_STRING
  // is a macro for a string literal; a variable in its place would not compile.
  return "stringtree " STRINGTREE_VERSION_STRING "\n";
}

} // namespace tool
