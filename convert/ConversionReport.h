#pragma once
// The report of a services-list or agenda conversion: a text file beside the import reports
// (the installation's "report" folder, readable by its owner only) that names every source row
// refused and why, and every value left empty, so that nothing is dropped unseen. It starts with
// what was converted where, by which version of the program and when, and ends with the totals.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/LineFile.h"

namespace molvera {

class ConversionReport {
 public:
  // Creates "`kind`-YYYYMMDD-HHMMSS.txt" in `folder` (made when missing); raises Error when it
  // cannot. `title` heads the file; `source` and `target` say what goes where.
  ConversionReport(const std::filesystem::path& folder, const std::string& kind, const std::string& title,
                   const std::string& source, const std::string& target);
  ~ConversionReport();
  ConversionReport(const ConversionReport&) = delete;
  ConversionReport& operator=(const ConversionReport&) = delete;

  const std::filesystem::path& Path() const { return file_->path(); }
  // Empty while every line reached the file; else what is missing and why.
  const std::string& Problem() const { return file_->Problem(); }

  // Source row `row` (counted from 1, in the source's order), shown as `what`, was not written.
  void RowRefused(int row, const std::string& what, const std::string& reason);
  // A value of row `row` could not be written: its target column `column` stays empty.
  void ValueLeftEmpty(int row, const std::string& what, const std::string& column, const std::string& reason);
  // A line of its own (the outcome), then the file is closed.
  void Finish(const std::string& outcome);

  int RowsRefused() const { return refused_; }
  int ValuesLeftEmpty() const { return emptied_; }

 private:
  std::unique_ptr<LineFile> file_;
  int refused_ = 0, emptied_ = 0;
};

}  // namespace molvera
