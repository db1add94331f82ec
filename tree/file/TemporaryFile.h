// The new file a save to a path writes beside its target, and renames over
// it once whole.
#ifndef STRINGTREE_TREE_FILE_TEMPORARYFILE_H
#define STRINGTREE_TREE_FILE_TEMPORARYFILE_H

#include "tree/file/FileDescriptor.h"
#include "tree/file/SaveTarget.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace stringtree::detail {

// This process as a writer of temporaries: the boot of its system and its
// PID namespace, hashed, so that a PID in a temporary's name is judged only
// where it names the same process. 0 only when the system does not tell
// them (no /proc), and then no file is ever judged to be a leftover.
uint64_t ThisWriter();

// The name of a temporary beside target:
// TARGET.stringtree-tmp.WRITER.PID.RANDOM, WRITER and RANDOM 16 lowercase
// hexadecimal digits, PID in decimal.
std::string TemporaryName(const std::string &target, uint64_t writer, pid_t pid,
                          uint64_t random);

// A new file beside target, with its mode (and owner, where the process may
// give it); removed again unless Commit renames it over target. Where the
// file system can, it has no name until Commit links it whole, so a save
// killed half-way leaves nothing behind but in the moment between that link
// and the rename; elsewhere it is named by TemporaryName from the start,
// and begins with the tree file's magic from its creation on. A leftover is
// removed when the next save beside the same target begins, only when it is
// one beyond doubt (IsLeftover in TemporaryFile.cpp).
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
  void StampMagic();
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
