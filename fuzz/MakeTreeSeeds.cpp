// Writes the seed corpus of the load and snapshot fuzzers: small saved
// trees, each as a raw file, as a resummed one and as a wrapped node section
// (TreeFileInput.h), named after the major version Save writes (raw-v3-small,
// nodes-v3-small, ...). The older ones in fuzz/tree-corpus are kept as they
// are: the unnamed ones (raw-small, ...) of version 1, the -v2- ones of
// version 2.
//   stringtree_tree_seeds FOLDER
#include "TreeFileInput.h"
#include "tree/StringTree.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

struct Seed {
  const char *name;
  bool sorted;
  std::function<void(CStringTree &)> fill;
};

void AddAll(CStringTree &tree, std::initializer_list<const char *> texts) {
  for (const char *text : texts) {
    tree.Add(text);
  }
}

const Seed kSeeds[] = {
    {"empty", true, [](CStringTree &) {}},
    {"empty-string", false, [](CStringTree &t) { t.Add(""); }},
    {"small", true,
     [](CStringTree &t) {
       AddAll(t, {"xab", "xab", "xac"});
     }},
    {"case-variants", false,
     [](CStringTree &t) {
       AddAll(t, {"Tea", "tea", "TEA", "ten", "TEN", "in", "In", "inn", ""});
     }},
    {"values", true,
     [](CStringTree &t) {
       AddAll(t, {"a", "ab", "abc", "abd", "b", "b"});
       t.SetValue("ab", 7);
       t.SetValue("b", 0xFFFFFFFFu);
     }},
    {"high-bytes", true,
     [](CStringTree &t) {
       AddAll(t, {"\x80q", "\xE9q", "\xFF", "\x7Fq", "p\x80", "p\x01", "p"});
     }},
    {"long-label", false,
     [](CStringTree &t) {
       t.Add(std::string(40, 'a').c_str());
       t.Add((std::string(40, 'a') + "b").c_str());
       t.Add(std::string(31, 'c').c_str());
     }},
    {"wide-list", false,
     [](CStringTree &t) {
       for (char c = 'z'; c >= 'a'; --c) {
         t.Add((std::string("k") + c + "xx").c_str());
       }
       t.Add("k");
     }},
    {"unsorted-history", false,
     [](CStringTree &t) {
       AddAll(t, {"in", "inn", "int", "into", "i"});
       t.Remove("in");
       t.Add("in");
     }},
    // Counts and values spread over the tree, so that its bounds tell the
    // branches apart in a ranked search; the largest ones removed leave
    // bounds that a saved file must bring down to what is left.
    {"ranked", true,
     [](CStringTree &t) {
       AddAll(t, {"car", "car", "car", "car", "care", "care", "cart", "cat",
                  "cat", "cat", "do", "dog", "dog", "dot", "dots", "dots"});
       t.SetValue("cart", 40);
       t.SetValue("do", 9);
       t.SetValue("dots", 12);
       AddAll(t, {"cab", "cab", "cab", "cab", "cab", "cab"});
       t.SetValue("cab", 90);
       t.Remove("cab");
     }},
    // File paths whose folder and file names repeat: a label section.
    {"pooled-paths", true,
     [](CStringTree &t) {
       AddAll(t, {"usr/lib/python3/site.py", "usr/lib/python3/README",
                  "usr/share/python3/site.py", "usr/share/python3/README",
                  "opt/python3/site.py", "opt/python3/README"});
     }},
};

void Write(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // "-v2-" after the kind, from the major version at offset 8.
  const auto version = [](const std::string &file) {
    return "-v" +
           std::to_string(static_cast<unsigned char>(file.at(8)) |
                          static_cast<unsigned char>(file.at(9)) << 8) +
           '-';
  };
  for (const Seed &seed : kSeeds) {
    CStringTree tree(seed.sorted);
    seed.fill(tree);
    std::ostringstream out;
    tree.Save(out);
    const std::string file = out.str(), v = version(file);
    Write(folder + "/raw" + v + seed.name, fuzzinput::RawInput(file));
    Write(folder + "/resummed" + v + seed.name, fuzzinput::ResummedInput(file));
    Write(folder + "/nodes" + v + seed.name, fuzzinput::WrappedInput(file, 0));
  }
  // A wrapped section among unknown ones, with a gap and a newer minor.
  CStringTree tree;
  AddAll(tree, {"one", "two", "three"});
  std::ostringstream out;
  tree.Save(out);
  Write(folder + "/nodes" + version(out.str()) + "among-sections",
        fuzzinput::WrappedInput(out.str(), 0x08 | 0x10 | 0x20 | 0xC0));
  // A label section before the nodes, among unknown sections.
  CStringTree paths(true);
  AddAll(paths, {"a/read.me", "b/read.me", "c/read.me", "c/d/read.me"});
  std::ostringstream pathsOut;
  paths.Save(pathsOut);
  std::string input = fuzzinput::WrappedInput(pathsOut.str(), 0x08 | 0x10);
  input[0] = 7;
  Write(folder + "/nodes" + version(pathsOut.str()) + "labels-first", input);
  return 0;
}
