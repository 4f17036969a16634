/*
 * Keeps a journal file of copied pictures, so copies whose rows never commit can be removed. Copy
 * appends a journal line before it copies the bytes. pending_ mirrors the uncommitted lines, and
 * Discard, RolledBack and Committed shrink it and then rewrite or delete the journal to match.
 * Recover reads a journal left by an earlier run and keeps only the files whose stored name a
 * committed row holds.
 */
#include "import/walk/CopiedPictures.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera {
namespace {

// One line per file: the host path, a tab, the stored path. Neither holds a tab or a line break.
std::vector<std::pair<std::filesystem::path, std::string>> ReadJournal(const std::filesystem::path& journal) {
  // A missing journal gives an empty list, because the stream fails and getline stops at once.
  std::vector<std::pair<std::filesystem::path, std::string>> entries;
  std::ifstream in(journal, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;  // a line cut by the crash
    entries.emplace_back(fs::PathFromUtf8(line.substr(0, tab)), line.substr(tab + 1));
  }
  return entries;
}

}  // namespace

bool CopiedPictures::Copy(const std::string& from, const std::string& imageFolder, const std::string& to,
                          const std::string& stored) {
  const std::filesystem::path journal = fs::ToHostPath(imageFolder) / kJournalName;
  // Files pending in another folder's journal stay there: the settings changed mid-run.
  if (journal_ != journal && !pending_.empty()) throw Error("Cartella delle immagini cambiata durante l'importazione");
  journal_ = journal;
  const std::filesystem::path file = fs::ToHostPath(to);
  {
    // The line is appended and flushed before the copy begins, so a crash during the copy still
    // leaves the file named.
    std::ofstream out(journal_, std::ios::binary | std::ios::app);
    out << fs::Utf8Path(file) << '\t' << stored << '\n';
    out.flush();
    if (!out) throw Error("Impossibile scrivere " + fs::Utf8Path(journal_) + ": l'immagine non è stata copiata");
  }
  pending_.push_back({file, stored});
  // CopyFileBytes is called with false, and per the contract the copy fails when `to` exists. On
  // failure the new line is taken back by rewriting the journal from pending_.
  if (fs::CopyFileBytes(from, to, false)) return true;
  pending_.pop_back();
  Rewrite(pending_);
  return false;
}

void CopiedPictures::Discard(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec) return;  // stays pending: the rollback or the next run tries again
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->file == file) {
      pending_.erase(it);
      break;
    }
  }
  // Rewritten even when the file was not pending. With nothing left, the journal is deleted.
  Rewrite(pending_);
}

void CopiedPictures::Committed() {
  pending_.clear();
  if (journal_.empty()) return;
  std::error_code ec;
  // A failed removal is ignored. A journal left behind names only files whose rows are committed,
  // and Recover keeps those.
  std::filesystem::remove(journal_, ec);
}

void CopiedPictures::RolledBack(std::size_t mark) {
  // The mark is clamped, so a mark past the end rolls back nothing. With 5 pending and mark 3,
  // files 4 and 5 are removed and pending_ keeps 3.
  mark = std::min(mark, pending_.size());
  // The files before the mark stay pending; those that cannot be removed stay in the journal.
  std::vector<Entry> journalled(pending_.begin(), pending_.begin() + static_cast<long>(mark));
  for (auto it = pending_.begin() + static_cast<long>(mark); it != pending_.end(); ++it) {
    std::error_code ec;
    std::filesystem::remove(it->file, ec);
    if (ec) journalled.push_back(*it);
  }
  pending_.resize(mark);
  // journal_ is empty only when Copy never ran, and then nothing was journalled.
  if (!journal_.empty()) Rewrite(journalled);
}

void CopiedPictures::Rewrite(const std::vector<Entry>& entries) const {
  std::error_code ec;
  // An empty list deletes the journal rather than leaving an empty file, so the journal exists
  // only while something is pending.
  if (entries.empty()) {
    std::filesystem::remove(journal_, ec);
    return;
  }
  std::ofstream out(journal_, std::ios::binary | std::ios::trunc);
  for (const Entry& entry : entries) out << fs::Utf8Path(entry.file) << '\t' << entry.stored << '\n';
}

CopiedPictures::Recovered CopiedPictures::Recover(const std::filesystem::path& imageFolder,
                                                  const std::function<bool(const std::string& stored)>& isCommitted) {
  Recovered result;
  const std::filesystem::path journal = imageFolder / kJournalName;
  std::error_code ec;
  if (!std::filesystem::exists(journal, ec)) return result;
  std::vector<Entry> left;
  for (const auto& [file, stored] : ReadJournal(journal)) {
    if (isCommitted(stored)) {
      ++result.kept;
      continue;
    }
    // The non-throwing remove clears ec on success, so each test sees only its own removal.
    std::filesystem::remove(file, ec);
    if (ec) {
      result.notRemoved.push_back(fs::Utf8Path(file));
      left.push_back({file, stored});
    } else {
      ++result.removed;
    }
  }
  // A temporary instance is used to reuse Rewrite, which deletes the journal when every file was
  // either kept or removed.
  CopiedPictures rest;
  rest.journal_ = journal;
  rest.Rewrite(left);
  return result;
}

}  // namespace molvera
