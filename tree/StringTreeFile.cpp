// Saving and loading a CStringTree: the tree file written from the tree's
// node view, and read back, once checked, into a new tree: a version 3
// file's records one after another (RecordStream.h), an older file's by
// copying its node view.
#include "tree/StringTree.h"

#include "tree/core/TreeBuild.h"
#include "tree/core/TreeCopy.h"
#include "tree/core/TreeView.h"
#include "tree/file/FileCheck.h"
#include "tree/file/FileIo.h"
#include "tree/file/FileWriter.h"
#include "tree/file/RecordStream.h"
#include "tree/file/SnapshotView.h"

#include <vector>

using namespace stringtree::detail;

void CStringTree::Save(std::ostream &stream) const {
  Save(stream, stringtree::SaveOptions{});
}

void CStringTree::Save(const char *path) const {
  Save(path, stringtree::SaveOptions{});
}

void CStringTree::Save(std::ostream &stream,
                       const stringtree::SaveOptions &options) const {
  SaveToStream(stream, "CStringTree::Save", [&](FileSpace &space) {
    WriteTreeFile(core.View(), core.Size(), space, FileVersion::kVersion3,
                  options.threads);
  });
}

void CStringTree::Save(const char *path,
                       const stringtree::SaveOptions &options) const {
  SaveToPath(path, "CStringTree::Save", [&](FileSpace &space) {
    WriteTreeFile(core.View(), core.Size(), space, FileVersion::kVersion3,
                  options.threads);
  });
}

CStringTree CStringTree::LoadBytes(const unsigned char *bytes, size_t size) {
  const SnapshotLayout layout = CheckHeader(bytes, size);
  VerifyFile(bytes, layout);
  CStringTree tree(layout.sorted);
  const auto strings = static_cast<size_t>(layout.strings);
  if (layout.packed) {
    // Verify passed: the build reads the records without checking again.
    file::PackedRecordStream<file::TrustFault> records(bytes, layout);
    tree.core.BuildFromRecords(records, strings);
  } else {
    tree.core.CopyFromView(SnapshotView(bytes, layout), strings);
  }
  return tree;
}

CStringTree CStringTree::Load(std::istream &stream) {
  const std::vector<unsigned char> bytes =
      ReadTreeStream(stream, "CStringTree::Load");
  return LoadBytes(bytes.data(), bytes.size());
}

CStringTree CStringTree::Load(const char *path) {
  const std::vector<unsigned char> bytes =
      ReadTreeFile(path, "CStringTree::Load");
  return LoadBytes(bytes.data(), bytes.size());
}
