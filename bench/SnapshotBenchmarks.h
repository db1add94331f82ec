// The tree files: a tree saved and mapped as a CStringTreeSnapshot against
// the static tries a user would pick instead (MARISA's marisa::Trie in its
// default configuration and darts' Darts::DoubleArray, where installed), and
// the mutable tree saved and loaded against adding its strings one by one.
//
// Key sets: the system's word list, the program's random strings, and the
// real paths that bench/make-paths.sh writes to the file named by
// STRINGTREE_BENCH_PATHS (its rows are skipped without one; the set is named
// by its count). Rows are kind/set/store:
//   snap-hit, snap-miss  exact lookups, in random order, of stored strings
//                        and of stored strings changed at one random place;
//                        counter bytes_per_key: the file, or the peer's
//                        structure, over the distinct keys, and for the
//                        peers bytes_per_key_side, with 8 bytes a key of
//                        side arrays for counts and values
//   snap-longest         the longest stored prefix of a stored string with
//                        1 to 8 bytes appended
//   snap-prefix          every string under a prefix; items are the results
//   snap-iterate         every string once; items are the keys
//   snap-open            Open and close a file; items are opens
//   snap-verify          Verify(); counter MB_per_s of file; the store XXH3
//                        is the checksum alone over the same file
//   file-add, file-save, file-save-stream, file-load
//                        adding the strings one by one, Save to a path and
//                        to a stream, Load; items are the distinct keys in
//                        each, so time ratios are those of whole operations
// The store CStringTreeSnapshot maps a file of keys alone (counts all 1,
// values 0); CStringTreeSnapshot/counts-values one with counts and values.
#ifndef STRINGTREE_BENCH_SNAPSHOTBENCHMARKS_H
#define STRINGTREE_BENCH_SNAPSHOTBENCHMARKS_H

// isShort: small sets and few queries (for CI).
void RegisterSnapshotBenchmarks(bool isShort);

#endif
