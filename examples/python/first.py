# A first program with the Python package: counts words, finds them with
# and without regard to case, lists the words under a prefix in order,
# keeps a value per word, finds the longest stored beginning of a text,
# counts as a Counter does and maps the saved tree as a snapshot.
import os
import tempfile

import stringtree

words = stringtree.Tree()
for word in ["tree", "trie", "tree", "Tree", "trunk", "in"]:
    count = words.tally(word)  # its count after this add
    if count > 1:
        print(f"{word} again: {count}")
print(f"{len(words)} distinct words")
print(f"tree: {words['tree']}, TREE ignoring case: {words.find('TREE', case=False)}"
      f" (first variant), {words.count_ignoring_case('TREE')} (all)")
print("under tr:", words.items("tr"))

words.set_value("trunk", 42)
print(f"from tri: {words.lower_bound('tri')}, value of trunk: {words.value('trunk')}")
print("longest stored beginning of treetop:", words.longest_prefix("treetop"))

words.update("the tree is in the garden".split())  # one call, no Python loop
print("in:", words["in"], "the:", words.get("the"), "oak:", words.get("oak", 0))

# As a collections.Counter: a mapping adds its counts, t[key] = n sets one
# (0 removes the key), pop takes a key out with its count.
words.update({"oak": 3, "tree": 2})
words["trunk"] = 5
print("oak:", words["oak"], "tree:", words["tree"], "popped in:",
      words.pop("in"), "total:", words.total())
print("most common:", words.most_common(2), "same as a copy:",
      words == words.copy())

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "words.tree")
    words.save(path)
    with stringtree.Snapshot.open(path) as mapped:
        mapped.verify()
        print("mapped:", len(mapped), "keys;", b"tree" in mapped, mapped.keys(b"t"))
