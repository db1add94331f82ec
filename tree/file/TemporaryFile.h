// The new file a save to a path writes beside its target, and renames over
// it once whole.
#ifndef STRINGTREE_TREE_FILE_TEMPORARYFILE_H
#define STRINGTREE_TREE_FILE_TEMPORARYFILE_H

#include "tree/file/FileDescriptor.h"
#include "tree/file/SaveTarget.h"

#include <string>

namespace stringtree::detail {

// A new file beside target, with its mode (and owner, where the process may
// give it); removed again unless Commit renames it over target. Where the
// file system can, it has no name until Commit links it, so a save killed
// half-way leaves nothing behind; elsewhere it is named TARGET.tmp.PID.N,
// so that no other writer takes the name, and such files of processes that
// are gone are removed when the next one is made.
class TemporaryFile {
public:
  explicit TemporaryFile(SaveTarget saved);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  int Fd() const { return fd.Get(); }
  // Flushes the file to the disk and renames it over the target. Nothing
  // after the rename asks the heap for memory, so nothing can fail there.
  void Commit();

private:
  std::string NextName() const;
  void CreateNamed();
  void LinkUnnamed();
  void KeepOwnerAndMode() const;
  void SyncFolder() const;

  SaveTarget target;
  std::string folder, name;
  Descriptor fd{-1};
  bool kept = false;
};

} // namespace stringtree::detail

#endif
