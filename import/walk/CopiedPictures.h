#pragma once
// The picture files the image pass has copied for patients whose rows are not committed yet.
// Each file is named in a journal in the image folder before its bytes are copied, so a copied
// file that never reaches the archive can always be found again: a patient rolled back removes
// its files at once, and after a run that died between a copy and its commit (a kill, a power
// cut, a lost server) the next import into that folder removes every file the journal names and
// no committed row names. So no file stays behind that no row names, and a committed row never
// names a file that is not there (the file is written before the row is committed). Files stay
// pending until the commit of the group of patients they belong to.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace molvera {

class CopiedPictures {
 public:
  // The journal's name inside the image folder; it exists only while files are pending.
  static constexpr const char* kJournalName = "importazione-immagini-in-corso.txt";

  // Copies `from` to the new file `to` inside `imageFolder` (paths as the program writes them),
  // whose row will hold `stored` in EXTFILE: the journal gains the file's line first. False, with
  // the line taken back, when the copy fails or `to` exists. Raises Error when the journal cannot
  // be written, so no file is ever copied unrecorded.
  bool Copy(const std::string& from, const std::string& imageFolder, const std::string& to, const std::string& stored);
  // A copied file whose row could not take its name: removed, and no longer pending.
  void Discard(const std::filesystem::path& file);
  // The rows naming the pending files are committed: they are no longer pending.
  void Committed();
  // Where the files copied from now on begin, for rolling back only those (a patient undone
  // inside a group of patients committed together).
  std::size_t Mark() const { return pending_.size(); }
  // The rows are rolled back: the files copied since `mark` (every pending file by default) are
  // removed. A file that cannot be removed stays in the journal for the next run.
  void RolledBack(std::size_t mark = 0);

  struct Recovered {
    int kept = 0;     // named by a committed row
    int removed = 0;  // named by none
    std::vector<std::string> notRemoved;  // files that could not be removed (still pending)
  };
  // What a run that did not end left pending in `imageFolder`: each file `isCommitted(stored)`
  // says a committed row names is kept, every other one removed. The journal goes with them.
  static Recovered Recover(const std::filesystem::path& imageFolder,
                           const std::function<bool(const std::string& stored)>& isCommitted);

 private:
  struct Entry {
    std::filesystem::path file;
    std::string stored;
  };
  void Rewrite(const std::vector<Entry>& entries) const;

  std::filesystem::path journal_;
  std::vector<Entry> pending_;
};

}  // namespace molvera
