#pragma once
// The import report as it is handed to the dentist, made from the finished text report
// (ImportReport.h) beside it: a self-contained HTML page that prints on A4 (a header with the
// program's version, date and duration, source, archive and options; the summary and the
// reconciliation; then "Da sistemare", each item with what to do; then what was left out by
// rule; then the patients imported, old code to new code) and a CSV of the items to see to that
// Italian Excel opens (UTF-8 with BOM, ';' between fields). Both are read from the text report a
// line at a time, once per section, so memory stays bounded whatever the archive's size; both
// are readable by their owner only.

#include <filesystem>
#include <string>
#include <vector>

namespace molvera {

struct PracticeReportFiles {
  std::filesystem::path html;
  std::filesystem::path csv;
};

// What the report's header says of the run; each a pair of label and text.
using ReportHeading = std::vector<std::pair<std::string, std::string>>;

// The heading lines as the text report keeps them, one "label<TAB>text" per entry, after its
// title; WritePracticeReports reads them back.
std::string HeadingLines(const ReportHeading& heading);

// A target table as the practice knows what it holds: "Pazienti" for ANAGRAFICA, "Righe cliniche"
// for CLINICA, ...; any other name as it is.
std::string TableCaption(const std::string& table);

// Writes "<stem>.html" and "<stem>-da-sistemare.csv" beside `textReport`. Raises Error when a
// file cannot be written.
PracticeReportFiles WritePracticeReports(const std::filesystem::path& textReport);

}  // namespace molvera
