#include "Usage.h"

#include <tree/StringTreeVersion.h>

namespace tool {

namespace {

const char kHelp[] =
    R"(Builds tree files of counted strings and answers queries on them.

Commands:
  build INPUT... -o OUT [--values FILE] [--unsorted]
      Reads one string a line from each INPUT ('-' for standard input) and
      writes the tree file OUT: a new file, renamed over OUT when complete.
      Every line is added once, so a repeated line counts again. Only '\n'
      ends a line: a '\r' before it, tabs and spaces belong to the string,
      and an empty line is the empty string. A line holding a NUL byte
      cannot be stored and is an error.
      --values FILE  lines 'string<TAB>value' (split at the last tab; the
                     value a decimal number below 2^32) give each string its
                     value; a string no INPUT holds is added with count 1
      --unsorted     keep each branch's strings in insertion order, the
                     newest first, instead of signed byte order
  find FILE [--ignore-case] [--no-verify] [STRING...|-]
      Prints the count of each STRING, one a line, 0 when it is not stored;
      with --ignore-case, the sum of the counts of every stored string equal
      to it when ASCII case is ignored.
  prefix FILE PREFIX [--limit N] [--ignore-case] [--no-verify]
      Lists the stored strings that begin with PREFIX, one a line, in list
      order; at most N of them with --limit.
  longest FILE [--separator C] [--no-verify] [STRING...|-]
      Prints, for each STRING, the longest stored string that begins it and
      its count, as 'prefix<TAB>count', or an empty line when none does.
      --separator C  only a stored string that ends at a whole segment of
                     STRING: STRING's end, a C after it, or its own last
                     byte C ('/' routes "/api/admin/7" to "/api/admin",
                     not "/api/administrator" to it)
  complete FILE PREFIX|- [-k N] [--no-verify]
      Prints the N (10) most counted strings under PREFIX, ties in list
      order, as 'string<TAB>count'.
  near FILE TEXT|- [-d K] [--prefix [-k N]] [-t] [-i] [--no-verify]
      Prints the strings within K (1, at most 3) edits of TEXT in list
      order, as 'string<TAB>count<TAB>edits'; --prefix: the N (10) most
      counted that begin within K edits of it. -t counts a swap of two
      neighbours as one edit; -i ignores ASCII case. With '-' (both
      commands), each line of standard input is asked, each answer ending
      with an empty line.
  dump FILE [--no-verify]
      Prints every stored string in list order as 'string<TAB>count<TAB>value'.
  stats FILE [--no-verify]
      Prints what the file's header says: the format version, the file's
      bytes, strings, nodes, bytes a string, the longest string, whether it
      holds counts and values and is sorted, and each section's name,
      offset and size.
  verify FILE
      Checks every checksum and record of FILE and prints 'FILE: ok'.

find, prefix, longest, complete, near, dump and stats check every checksum and record of
FILE before they answer, so a damaged file is an error (exit 1) and never a
wrong answer; --no-verify skips the check for files already trusted.

find and longest read their strings from standard input, a line at a time,
when given '-' or no STRING, and write each answer as soon as it is found.
Put '--' before strings that begin with '-'. Strings are printed as stored,
with no escapes.

Options:
  -h, --help     print this help and exit (after a command too)
  -V, --version  print the library's version and exit
  -o OUT is --output OUT, -i is --ignore-case, -n N is --limit N,
  -s C is --separator C, -k N is --top N, -d K is --edits K, -p is
  --prefix, -t is --transpositions.

Exit status: 0 when done, 1 on an error (a file that cannot be read or
written, a damaged tree file, a bad input line), 2 on bad usage.
)";

} // namespace

void PrintUsageLine(std::FILE *to) {
  std::fputs("usage: stringtree "
             "build|find|prefix|longest|complete|near|dump|stats|verify "
             "ARGUMENT... (stringtree --help tells more)\n",
             to);
}

void PrintHelp(std::FILE *to) {
  std::fputs("usage: stringtree COMMAND ARGUMENT...\n", to);
  std::fputs(kHelp, to);
}

void PrintVersion(std::FILE *to) {
  std::fputs("stringtree " STRINGTREE_VERSION_STRING "\n", to);
}

} // namespace tool
