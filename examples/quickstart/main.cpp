// A first program with the library: counts words, finds them with and
// without regard to case, lists the words under a prefix in order, keeps a
// value per word and finds the longest stored beginning of a text.
#include <tree/StringTree.h>

#include <cstdio>

int main() {
  CStringTree words; // sorting on: child lists in signed byte order
  for (const char *word : {"tree", "trie", "tree", "Tree", "trunk", "in"}) {
    const int32_t count = words.Tally(word); // its count after this add
    if (count > 1) {
      std::printf("%s again: %d\n", word, count);
    }
  }
  std::printf("%zu distinct words\n", words.Size());
  std::printf("tree: %d, TREE ignoring case: %d (first variant), %d (all)\n",
              words.Find("tree"), words.Find("TREE", false),
              words.CountIgnoringCase("TREE"));

  for (const CStringTree::Entry &entry : words.PrefixRange("tr")) {
    std::printf("  %.*s %d\n", static_cast<int>(entry.text.size()),
                entry.text.data(), entry.count);
  }

  words.SetValue("trunk", 42);
  const auto next = words.LowerBound("tri"); // first word not less than "tri"
  std::printf("from tri: %.*s, value of trunk: %u\n",
              static_cast<int>(next->text.size()), next->text.data(),
              words.Value("trunk").value_or(0));

  const CStringTree::PrefixMatch match = words.LongestPrefixOf("treetop");
  std::printf("longest stored beginning of treetop: %zu bytes, count %d\n",
              match.length, match.count);

  const int32_t removed = words.Remove("trie"); // its count before
  std::printf("trie had been added %d time(s); %zu words left\n", removed,
              words.Size());
  return 0;
}
