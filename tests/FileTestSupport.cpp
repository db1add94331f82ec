/*
 * Builds the inputs of the tree file tests: trees to save, small files whose node bytes are known
 * one by one, and edits that break such a file in one chosen way. VictimFile turns a Victim into
 * the bytes of a small tree, the harm of a kDamage entry changes those bytes in place through Put
 * or by index, and Resum then renews the checksums so that the reader gets as far as the fault
 * meant. The byte offsets in kDamage hold only for the exact strings of SmallTree and PooledTree,
 * so a change to either tree or to a record layout moves them.
 */
#include "FileTestSupport.h"

#include "TreeTestSupport.h"
#include "support/TreeAccess.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <utility>

// The bytes hold NULs, so they travel as a std::string with its length and must not pass through a
// C string.
std::string SavedBytes(const CStringTree &tree) {
  std::ostringstream out;
  tree.Save(out);
  return out.str();
}

std::string LongText(char c, size_t n) { return std::string(n, c); }

// A const at namespace scope would be local to this file; the extern declaration in the header is
// what lets other test files link to it. The same goes for kDamage.
const std::vector<TreeCase> kTrees = {
    {"empty", [](CStringTree &) {}},
    {"only the empty string", [](CStringTree &t) { t.Add(""); }},
    {"words with case, counts and values",
     [](CStringTree &t) {
       // "in" and "a" come twice and so count 2. "in" is also a prefix of "inn", "int" and "into",
       // so its count has to be saved on an end marker.
       for (const char *s : {"Tea", "in", "in", "inn", "int", "into", "tea",
                             "ten", "TEN", "", "A", "a", "a"}) {
         t.Add(s);
       }
       t.SetValue("int", 77);
       t.SetValue("", 5);
       // The largest value a uint32_t holds, to show that no bits are lost on the way through a
       // file.
       t.SetValue("TEN", 0xFFFFFFFFu);
     }},
    {"bytes 0x80 to 0xFF",
     [](CStringTree &t) {
       // Starts at 1 because a stored string cannot hold a NUL. "pq" is made twice, by the first
       // Add at b = 'p' and by the second at b = 'q', so it counts 2.
       for (int b = 1; b < 256; ++b) {
         // The braces make a string of these two characters. With parentheses the first would be
         // taken as a repeat count.
         t.Add(std::string{static_cast<char>(b), 'q'});
         t.Add(std::string{'p', static_cast<char>(b)});
       }
     }},
    {"long labels",
     [](CStringTree &t) {
       t.Add(LongText('a', 30));
       // One byte longer than the string before, so the 30-byte label becomes a branch with an end
       // marker and a one-byte child.
       t.Add(LongText('a', 31));
       // Shares 300 bytes with the next string, which puts the long label on a branch; the label
       // of 70000 bytes below is on a leaf.
       t.Add(LongText('b', 300) + "x");
       t.Add(LongText('b', 300) + "y");
       t.Add(LongText('c', 70000));
     }},
    {"random strings with wide lists",
     [](CStringTree &t) {
       // The fixed seed gives the same strings on every run and platform, since the standard fixes
       // this generator's output.
       std::mt19937 random(7);
       for (int i = 0; i < 3000; ++i) {
         // Lengths run from 1 to 12 and bytes from 1 to 255, so neither an empty string nor a NUL
         // comes up.
         std::string s(1 + random() % 12, ' ');
         for (char &c : s) {
           c = static_cast<char>(1 + random() % 255);
         }
         t.Add(s);
         // Every seventh string is added again and given a value, so counts above 1 and values are
         // spread through the tree.
         if (i % 7 == 0) {
           t.Add(s);
           t.SetValue(s, static_cast<uint32_t>(random()));
         }
       }
     }},
    // Folder and file names repeated under many folders: pooled tails, one
    // longer than a leaf's head can say, on leaves and on branches.
    {"file paths whose names repeat",
     [](CStringTree &t) {
       const std::string longName = LongText('n', 80) + ".txt";
       for (const char *top : {"usr", "opt", "srv", "home", "var"}) {
         for (const char *mid : {"lib", "share", "local"}) {
           const std::string folder = std::string(top) + "/" + mid;
           for (const char *name :
                {"/python3/site.py", "/python3/README", "/readme.txt"}) {
             t.Add(folder + name);
           }
           t.Add(folder + "/" + longName);
           // Extends the string just added, so the long name ends at a branch with an end marker
           // here, not at a leaf.
           t.Add(folder + "/" + longName + "/x");
         }
       }
       t.SetValue("usr/lib/readme.txt", 9);
     }},
};

CStringTree SmallTree() {
  CStringTree tree;
  // Each string has a part in the layout: "xab" is a prefix of "xabc" and needs an end marker, and
  // "xac" counts 2, so a branch's bound can differ from a count of 1.
  AddAll(tree, {"xab", "xabc", "xac", "xac"});
  return tree;
}
std::string Version1SmallFile() {
  return TreeAccess::FileWithoutBounds(SmallTree());
}
std::string Version2SmallFile() {
  return TreeAccess::FileOfVersion2(SmallTree());
}
std::string Version3SmallFile() { return SavedBytes(SmallTree()); }
CStringTree PooledTree() {
  CStringTree tree;
  AddAll(tree, {"a/read.me", "b/read.me"});
  return tree;
}
std::string PooledFile() { return SavedBytes(PooledTree()); }

uint64_t Get(const std::string &f, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    // Going through unsigned char keeps bytes from 0x80 up from turning negative and filling the
    // bits above them. The bytes 2C 01 read as 0x2C + (0x01 << 8) = 300.
    v |= uint64_t{static_cast<unsigned char>(f[at + i])} << (8 * i);
  }
  return v;
}
void Put(std::string &f, size_t at, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    // Keeps the low 8 bits of each shift, so a value wider than the field loses its high bytes.
    // The field must already lie inside f: nothing here grows the string.
    f[at + i] = static_cast<char>(v >> (8 * i));
  }
}

std::string VictimFile(Victim victim) {
  switch (victim) {
  case Victim::kVersion1:
    return Version1SmallFile();
  case Victim::kVersion2:
    return Version2SmallFile();
  case Victim::kVersion3:
    return Version3SmallFile();
  case Victim::kPooled:
    // Leaves the switch for the return below it, so that the function ends in a return whatever
    // the value.
    break;
  }
  return PooledFile();
}

// Needs a string of at least 56 bytes, as the subtraction below would wrap on a shorter one. The
// sections' checksums come first because they stand in the table, which the header's checksum
// covers.
void Resum(std::string &f) {
  const size_t count = Get(f, 44, 4);
  // The section count may itself be the damage, so the table is cut to the bytes the file has.
  const size_t table = std::min(count * 32, f.size() - 56);
  for (size_t i = 0; (i + 1) * 32 <= table; ++i) {
    const size_t entry = 56 + i * 32;
    const uint64_t at = Get(f, entry + 8, 8), size = Get(f, entry + 16, 8);
    // Compares the size with what is left after at, since at + size could overflow. A section that
    // points outside the file keeps its old checksum.
    if (at <= f.size() && size <= f.size() - at) {
      Put(f, entry + 24, XXH3_64bits(f.data() + at, size), 8);
    }
  }
  // Leaves out bytes 48 to 55, where the header's checksum itself is stored.
  std::string summed = f.substr(0, 48) + f.substr(56, table);
  Put(f, 48, XXH3_64bits(summed.data(), summed.size()), 8);
}

// Entries that skip Resum either expect a checksum mismatch or a fault that is reported ahead of
// one, such as a wrong length.
const std::vector<Damage> kDamage = {
    {"empty file", [](std::string &f) { f.clear(); }, "too short", true},
    {"bad magic", [](std::string &f) { f[1] = 's'; }, "no magic number", true},
    {"newer major version",
     [](std::string &f) {
       Put(f, 8, 4, 2);
       Put(f, 10, 3, 2);
     },
     "format version 4.3 is not supported: this reader knows version 3.0 "
     "and older",
     true},
    {"major version 0",
     [](std::string &f) {
       Put(f, 8, 0, 2);
       Resum(f);
     },
     "format version 0.0 is not supported", true},
    {"truncated after the header", [](std::string &f) { f.resize(56); },
     "file of 56 bytes, the header says", true},
    {"truncated in the table", [](std::string &f) { f.resize(70); },
     "file of 70 bytes, the header says", true},
    {"truncated after the table", [](std::string &f) { f.resize(kNodes); },
     "bytes, the header says", true},
    {"truncated in the nodes", [](std::string &f) { f.resize(kNodes + 5); },
     "bytes, the header says", true},
    {"truncated in the padding", [](std::string &f) { f.pop_back(); },
     "bytes, the header says", true},
    {"appended bytes", [](std::string &f) { f += "junk"; },
     "bytes after the end: the header says the file holds", true},
    {"header byte flipped", [](std::string &f) { f[24] ^= 1; },
     "header checksum mismatch", true},
    {"unknown flag",
     [](std::string &f) {
       Put(f, 12, Get(f, 12, 4) | 0x100, 4);
       Resum(f);
     },
     "unknown flags", true},
    {"section past the end",
     [](std::string &f) {
       // Field 16 of the first table entry is the section's size; 1000 is more than the whole
       // small file.
       Put(f, 56 + 16, 1000, 8);
       Resum(f);
     },
     "section outside the file", true},
    {"section entry's reserved field not zero",
     [](std::string &f) {
       Put(f, 56 + 4, 1, 4);
       Resum(f);
     },
     "reserved field of a section entry not zero at offset 60", true},
    {"section table too long",
     [](std::string &f) {
       Put(f, 44, 1u << 20, 4);
       Resum(f);
     },
     "section table outside the file", true},
    {"padding not zero",
     [](std::string &f) {
       f[f.size() - 3] = 1;
       Resum(f);
     },
     "padding not zero", true},
    {"node byte flipped", [](std::string &f) { f[kNodes + 5] ^= 0x20; },
     "checksum mismatch of the nodes section", false},
    {"NUL in a label",
     [](std::string &f) {
       f[kNodes + 5] = '\0';
       Resum(f);
     },
     "NUL in a label", false},
    {"first bytes out of order",
     [](std::string &f) {
       std::swap(f[kNodes + 6], f[kNodes + 7]);
       Resum(f);
     },
     "first bytes out of order", false},
    {"first byte repeated",
     [](std::string &f) {
       f[kNodes + 7] = 'b';
       Resum(f);
     },
     "first byte repeated in a list", false},
    {"child pointing past its parent",
     [](std::string &f) {
       // Offset 0x40 counts from the end of the "xa" record at 9, so "xac" would start at 73 in a
       // section of 17 bytes.
       f[kNodes + 8] = 0x40;
       Resum(f);
     },
     "a child outside its parent's range", false},
    {"child starting where its sibling does (a loop)",
     [](std::string &f) {
       // Offset 0 puts "xac" at 9, where "xab" starts; the right offset is 6, as 9 + 6 = 15.
       f[kNodes + 8] = 0;
       Resum(f);
     },
     "a child outside its parent's range", false},
    {"uncompressed node",
     [](std::string &f) {
       f[kNodes + 4] = 1;
       Resum(f);
     },
     "fewer than two children", false},
    {"empty label",
     [](std::string &f) {
       f[kNodes + 2] = '\0';
       Resum(f);
     },
     "an empty label below the root", false},
    {"branch in a list of leaves",
     [](std::string &f) {
       f[kNodes] = 0x08; // the root says its children are leaves
       Resum(f);
     },
     "a branch in a list of leaves", false},
    {"zero count",
     [](std::string &f) {
       f[kNodes + 16] = 0;
       Resum(f);
     },
     "count out of range", false},
    {"record overrunning its range",
     [](std::string &f) {
       f[kNodes + 3] = 0x07; // a long tail: then its length, 2, then a
                             // list of 'a' (97) children
       Resum(f);
     },
     "record overruns its range", false},
    {"more strings than the header says",
     [](std::string &f) {
       Put(f, 24, 1, 8);
       Resum(f);
     },
     "more strings than the header says", false},
    {"fewer strings than the header says",
     [](std::string &f) {
       Put(f, 24, 4, 8);
       Resum(f);
     },
     "fewer strings than the header says", false},
    {"bound below a count",
     [](std::string &f) {
       f[kNodes + 3] = 1; // the root's: "xac" counts 2
       Resum(f);
     },
     "a count or value above its parent's bound", false, Victim::kVersion2},
    {"bound above every count",
     [](std::string &f) {
       f[kNodes + 3] = 5; // the root's
       Resum(f);
     },
     "a bound above every count or value below it", false, Victim::kVersion2},
    {"bound below its end marker's count",
     [](std::string &f) {
       f[kNodes + 14] = 0; // "xab"'s
       Resum(f);
     },
     "a count or value above its parent's bound", false, Victim::kVersion2},
    // Version 3: the packed heads, the widths taken from the ranges, the
    // label pool.
    {"packed: list length past the record",
     [](std::string &f) {
       f[kNodes] = 0x00; // the root's list length follows: 'x', 120
       Resum(f);
     },
     "record overruns its range", false, Victim::kVersion3},
    {"packed: child pointing past its parent",
     [](std::string &f) {
       f[kNodes + 7] = 0x40; // "xa"'s offset of "xac"
       Resum(f);
     },
     "a child outside its parent's range", false, Victim::kVersion3},
    {"packed: branch in a list of leaves",
     [](std::string &f) {
       f[kPooledNodes + 3] = 0x00; // a branch with no children
       Resum(f);
     },
     "a branch in a list of leaves", false, Victim::kPooled},
    {"packed: offsets in a list of one",
     [](std::string &f) {
       f[kNodes] = 0x11; // the root says W 1 with its one child
       Resum(f);
     },
     "offsets in a list of fewer than two children", false, Victim::kVersion3},
    {"packed: end marker lost",
     [](std::string &f) {
       f[kNodes + 9] = 0x01; // "xab" without its end marker: 1 child
       Resum(f);
     },
     "fewer than two children", false, Victim::kVersion3},
    {"packed: uncompressed node",
     [](std::string &f) {
       // "xab" without its end marker, so with one child: its count goes,
       // "xac" moves one byte nearer, and the sizes and totals follow.
       f.erase(kNodes + 12, 1);
       // The byte erased was the end marker's count at 12, so "xac" moves from 15 to 14 and its
       // offset from the record end at 9 drops from 6 to 5.
       f[kNodes + 9] = 0x01;
       f[kNodes + 7] = 0x05;
       Put(f, 16, f.size(), 8);
       Put(f, 56 + 16, Get(f, 56 + 16, 8) - 1, 8);
       Put(f, 24, 2, 8);
       Put(f, 32, 4, 8);
       Resum(f);
     },
     "a node with fewer than two children below the root", false,
     Victim::kVersion3},
    {"packed: bound below a count",
     [](std::string &f) {
       f[kNodes + 2] = 1; // the root's: "xac" counts 2
       Resum(f);
     },
     "a count or value above its parent's bound", false, Victim::kVersion3},
    {"pooled: reference past the pool",
     [](std::string &f) {
       f[kPooledNodes + 4] = 0x01; // "/read.me" at 1 would end past it
       Resum(f);
     },
     "label outside the label pool", false, Victim::kPooled},
    {"pooled: NUL in a pooled label",
     [](std::string &f) {
       // Byte 2 of the pool is at 120 + 7 + 16 + 2 = 145 in the file, the offset the message
       // names.
       f[kPool + 2] = '\0';
       Resum(f);
     },
     "NUL in the label section at offset 145", false, Victim::kPooled},
    {"pooled: pool byte flipped", [](std::string &f) { f[kPool + 2] ^= 1; },
     "checksum mismatch of the labels section", false, Victim::kPooled},
    {"pooled: two label pools",
     [](std::string &f) {
       Put(f, 56, 2, 4); // the node section's entry now says labels
       Resum(f);
     },
     "two labels sections", true, Victim::kPooled},
    {"pooled: the label pool's reserved field not zero",
     [](std::string &f) {
       f[56 + 32 + 7] = '\x80'; // its highest byte
       Resum(f);
     },
     "reserved field of a section entry not zero at offset 92", true,
     Victim::kPooled},
};

// Test names may hold only letters, digits and underscores, and must differ within a suite. Two
// cases whose names differ only in punctuation would therefore clash.
std::string DamageName(const testing::TestParamInfo<size_t> &info) {
  std::string name = kDamage[info.param].name;
  for (char &c : name) {
    c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}
