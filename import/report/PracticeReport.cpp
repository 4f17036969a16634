/*
 * Turns a finished text report into an HTML page and a semicolon-separated CSV written beside it.
 * TextReport never keeps the events in memory. Outline takes the title, the heading pairs up to
 * the column line, the first and last event times, the number of items needing attention and the
 * blocks after the events. ForEachEvent rereads the file for each HTML event section and once more
 * for the CSV. WhatToDo decides which events need attention and IsRule which were left out by
 * rule; the "Da sistemare" section and the CSV apply the same WhatToDo test.
 */
#include "import/report/PracticeReport.h"

#include <ctime>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LineFile.h"
#include "platform/Text.h"

namespace molvera {
namespace {

// Must equal the column line ImportReport's constructor writes; in Outline it marks where the
// heading ends.
constexpr const char* kColumnsLine = "ora\tevento\tcodice\tpaziente\ttabella\tcartella\tmotivo";

struct Event {
  std::string time, kind, code, name, table, folder, reason;
};

// n tabs give n+1 fields: "a\t\tb" gives {"a", "", "b"}, and an empty line gives one empty field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    fields.push_back(line.substr(from, tab - from));
  fields.push_back(line.substr(from));
  return fields;
}

// An event line: seven fields, the first a time "YYYY-MM-DD hh:mm:ss".
bool ReadEvent(const std::string& line, Event& e) {
  const std::vector<std::string> f = Split(line);
  // A totals line such as "Pazienti letti\t5" has two fields, and a reconciliation row's first
  // field is a table name rather than a 19-character time, so neither counts as an event.
  if (f.size() != 7 || f[0].size() != 19 || f[0][4] != '-') return false;
  e = {f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
  return true;
}

// What the user does about each kind of item that needs attention; empty for the others.
std::string WhatToDo(const std::string& kind, const std::string& table = "") {
  // This check comes before the general table below, so image values get their own advice instead
  // of the generic entries for the same two kinds.
  if (table == "Immagini" && (kind == "valore tralasciato" || kind == "valore danneggiato"))
    return "Controllare la cartella delle immagini e i percorsi sostitutivi (alias.ini), poi aggiungere "
           "l'immagine a mano in Molvera.";
  static const std::pair<const char*, const char*> todo[] = {
      {"non importato", "Correggere il paziente nel vecchio programma e riprendere l'importazione, o inserirlo a mano in Molvera."},
      {"riga tralasciata", "Controllare la riga nel vecchio programma e inserirla a mano in Molvera se serve."},
      {"valore tralasciato", "Inserire a mano il valore in Molvera se serve."},
      {"valore danneggiato", "Confrontare il valore con il vecchio programma e correggerlo in Molvera."},
      {"carattere sostituito", "Correggere il testo in Molvera."},
      {"tabella danneggiata", "Far riparare la tabella del vecchio programma e ripetere la verifica."},
      {"non riconciliato", "Confrontare il paziente nei due programmi e correggere la differenza in Molvera."},
      {"interrotta", "Riprendere l'importazione (la finestra lo chiede; da terminale: --riprendi)."},
      {"avviso", "Leggere l'avviso e, se serve, ripetere l'importazione."}};
  // Kinds not listed, such as "importato", "saltato", "inizio", "fine" and "non spostato", get an
  // empty string, which elsewhere means "needs no attention".
  for (const auto& [k, text] : todo)
    if (kind == k) return text;
  return {};
}

bool IsRule(const std::string& kind) { return kind == "saltato"; }

// Escapes one character at a time, so no entity is escaped twice: "a<b & c" becomes "a&lt;b &amp;
// c".
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CsvField(const std::string& text) {
  // Quoting is used only when the text holds a semicolon, a quote or a line break. Quotes are then
  // doubled: say "hi" becomes "say ""hi""" in quotes.
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Row(const std::vector<std::string>& cells, const char* tag = "td") {
  std::string row = "<tr>";
  for (const std::string& cell : cells) row += std::string("<") + tag + ">" + Html(cell) + "</" + tag + ">";
  return row + "</tr>\n";
}

std::time_t ParseTime(const std::string& text) {
  std::tm t{};
  std::istringstream in(text);
  in >> std::get_time(&t, "%Y-%m-%d %H:%M:%S");
  // A time that does not parse gives 0.
  if (in.fail()) return 0;
  // -1 lets mktime work out daylight saving for each time on its own, so a run that crosses a
  // clock change still measures real elapsed seconds.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string Duration(long seconds) {
  // 59 gives "59 s", 125 gives "2 min 5 s", and 3725 gives "1 h 2 min" (seconds are dropped from
  // hours).
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

// What the text report holds apart from its events: the heading, the first and last times, and
// the blocks after the events (totals, reconciliation) line by line. Small whatever the archive.
struct ReportOutline {
  std::string title;
  ReportHeading heading;
  std::string first, last;
  std::vector<std::vector<std::string>> blocks;  // each: its title, then its lines
  // Counts the events for which WhatToDo has advice, the same test that fills the "Da sistemare"
  // section.
  std::int64_t attention = 0;
};

class TextReport {
 public:
  // Holds only the path; every read opens the file again from the start.
  explicit TextReport(const std::filesystem::path& path) : path_(path) {}

  // Every event line, in order, read afresh from the file.
  void ForEachEvent(const std::function<void(const Event&)>& visit) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw Error("Impossibile leggere il rapporto \"" + fs::Utf8Path(path_) + "\"");
    Event e;
    // Lines that are not events, such as the heading, the totals and the reconciliation, are
    // passed over.
    for (std::string line; std::getline(in, line);)
      if (ReadEvent(line, e)) visit(e);
  }

  ReportOutline Outline() const {
    ReportOutline o;
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw Error("Impossibile leggere il rapporto \"" + fs::Utf8Path(path_) + "\"");
    // The first line is the title, whatever it says.
    std::getline(in, o.title);
    bool inHeading = true, afterEvents = false;
    Event e;
    for (std::string line; std::getline(in, line);) {
      if (inHeading) {
        // Only two-field lines before the column line become heading pairs; blank or other lines
        // there are ignored.
        if (line == kColumnsLine) {
          inHeading = false;
        } else if (const auto f = Split(line); f.size() == 2) {
          o.heading.push_back({f[0], f[1]});
        }
        continue;
      }
      // The first line after the events that is not an event ends them for the outline. Every
      // later line, event-shaped or not, goes to the blocks and is neither timed nor counted for
      // attention.
      if (!afterEvents && ReadEvent(line, e)) {
        if (o.first.empty()) o.first = e.time;
        o.last = e.time;
        if (!WhatToDo(e.kind, e.table).empty()) ++o.attention;
        continue;
      }
      afterEvents = true;
      // A blank line opens a new block. Non-blank lines that come before any blank after the
      // events are dropped.
      if (line.empty()) {
        o.blocks.emplace_back();
      } else if (!o.blocks.empty()) {
        o.blocks.back().push_back(line);
      }
    }
    return o;
  }

 private:
  std::filesystem::path path_;
};

// Print layout for A4: "thead" as a table-header-group repeats the column headings on each printed
// page, and rows are not split across pages.
constexpr const char* kStyle =
    "<style>\n"
    "@page { size: A4; margin: 14mm 12mm; }\n"
    "body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 10pt; color: #111; margin: 0; }\n"
    "h1 { font-size: 16pt; margin: 0 0 4mm; }\n"
    "h2 { font-size: 12.5pt; margin: 7mm 0 2mm; border-bottom: 1.5px solid #333; page-break-after: avoid; }\n"
    "table { border-collapse: collapse; width: 100%; margin: 1mm 0 3mm; }\n"
    "th, td { border: 1px solid #999; padding: 1.2mm 1.8mm; text-align: left; vertical-align: top; }\n"
    "th { background: #e8e8e8; }\n"
    "thead { display: table-header-group; }\n"
    "tr { page-break-inside: avoid; }\n"
    "td.n, th.n { text-align: right; white-space: nowrap; }\n"
    "table.intestazione td { border: none; padding: 0.6mm 2mm 0.6mm 0; }\n"
    "table.intestazione td:first-child { font-weight: bold; width: 32mm; }\n"
    ".nessuno { font-style: italic; color: #444; }\n"
    ".attenzione { background: #fff3cd; border: 1px solid #c9a227; padding: 2mm 3mm; }\n"
    "</style>\n";

void WriteHeader(LineFile& out, const ReportOutline& o) {
  out.Write("<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Html(o.title) +
            "</title>\n" + kStyle + "</head>\n<body>\n<h1>" + Html(o.title) + "</h1>\n<table class=\"intestazione\">\n");
  for (const auto& [label, text] : o.heading) out.Write(Row({label, text}));
  // Date and duration appear only when there was at least one event. The duration runs from the
  // first event's time to the last.
  if (!o.first.empty()) {
    out.Write(Row({"Data", o.first}));
    out.Write(Row({"Durata", Duration(static_cast<long>(ParseTime(o.last) - ParseTime(o.first)))}));
  }
  // With nothing to see to, this reads "Da sistemare: 0 (nulla)".
  out.Write("</table>\n<p class=\"attenzione\">Da sistemare: " + std::to_string(o.attention) +
            (o.attention == 0 ? " (nulla)" : " (vedere sotto)") + "</p>\n");
}

// The blocks after the events: "Totali" as a table of label and count, the reconciliation as
// the table it is, with its closing lines as paragraphs.
void WriteBlocks(LineFile& out, const ReportOutline& o) {
  for (const auto& block : o.blocks) {
    if (block.empty()) continue;
    out.Write("<h2>" + Html(block[0]) + "</h2>\n<table>\n");
    // Only the first row of the reconciliation block, its column names, is written as header
    // cells.
    bool header = block[0] == "Riconciliazione";
    std::string after;
    for (std::size_t i = 1; i < block.size(); ++i) {
      const std::vector<std::string> cells = Split(block[i]);
      // A line without a tab, such as a note or the "riconciliazione: pazienti ..." line, is
      // gathered and written as a paragraph after the table.
      if (cells.size() < 2) {
        after += "<p>" + Html(block[i]) + "</p>\n";
        continue;
      }
      std::string row = "<tr>";
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const char* tag = header ? "th" : "td";
        // The first cell of a data row goes through TableCaption, so "CONTAB" shows as "Movimenti
        // contabili"; totals labels are not in that list and pass unchanged.
        const std::string text = c == 0 && !header ? TableCaption(cells[c]) : cells[c];
        row += std::string("<") + tag + (c > 0 ? " class=\"n\"" : "") + ">" + Html(text) + "</" + tag + ">";
      }
      out.Write(row + "</tr>\n");
      header = false;
    }
    out.Write("</table>\n" + after);
  }
}

void WriteEventSection(LineFile& out, const TextReport& report, const std::string& title,
                       const std::vector<std::string>& columns, const std::function<bool(const Event&)>& wanted,
                       const std::function<std::vector<std::string>(const Event&)>& cells) {
  out.Write("<h2>" + Html(title) + "</h2>\n");
  std::int64_t n = 0;
  report.ForEachEvent([&](const Event& e) {
    if (!wanted(e)) return;
    // The table and its heading are opened on the first wanted event, so a section with none shows
    // "Nessuno." instead of an empty table.
    if (n++ == 0) out.Write("<table>\n<thead>" + Row(columns, "th") + "</thead>\n");
    out.Write(Row(cells(e)));
  });
  out.Write(n == 0 ? "<p class=\"nessuno\">Nessuno.</p>\n" : "</table>\n");
}

std::filesystem::path Beside(const std::filesystem::path& text, const std::string& suffix) {
  // For "importazione-X.txt", ".html" gives "importazione-X.html" and "-da-sistemare.csv" gives
  // "importazione-X-da-sistemare.csv", in the same folder.
  return text.parent_path() / (fs::Utf8Path(text.stem()) + suffix);
}

}  // namespace

std::string TableCaption(const std::string& table) {
  // Names are compared with SameText; a table not in this list is shown under its own name.
  static const std::pair<const char*, const char*> captions[] = {
      {"ANAGRAFICA", "Pazienti"},         {"CARTELLE", "Cartelle"}, {"CLINICA", "Righe cliniche"},
      {"CONTAB", "Movimenti contabili"}, {"IMMAGINI", "Immagini"}, {"ANAMNESI", "Anamnesi"}};
  for (const auto& [name, caption] : captions)
    if (SameText(table, name)) return caption;
  return table;
}

std::string HeadingLines(const ReportHeading& heading) {
  std::string lines;
  for (const auto& [label, text] : heading) {
    std::string value = text;
    // The same replacement as Cell, so each heading pair stays at exactly two fields when Outline
    // reads it back.
    for (char& c : value)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    lines += label + '\t' + value + '\n';
  }
  return lines;
}

PracticeReportFiles WritePracticeReports(const std::filesystem::path& textReport) {
  const TextReport report(textReport);
  // The outline is read whole first, because the header and the blocks come before the event
  // sections in the page.
  const ReportOutline outline = report.Outline();
  PracticeReportFiles files{Beside(textReport, ".html"), Beside(textReport, "-da-sistemare.csv")};

  LineFile html(files.html);
  WriteHeader(html, outline);
  WriteBlocks(html, outline);
  const auto patient = [](const Event& e) { return e.code + (e.name.empty() ? "" : " " + e.name); };
  WriteEventSection(html, report, "Da sistemare", {"Che cosa", "Paziente", "Dove", "Perché", "Che cosa fare"},
                    [](const Event& e) { return !WhatToDo(e.kind, e.table).empty(); },
                    [&](const Event& e) {
                      return std::vector<std::string>{e.kind, patient(e), TableCaption(e.table) + (e.folder.empty() ? "" : ", cartella " + e.folder),
                                                      e.reason, WhatToDo(e.kind, e.table)};
                    });
  WriteEventSection(html, report, "Tralasciati per regola", {"Paziente", "Perché"},
                    [](const Event& e) { return IsRule(e.kind); },
                    [&](const Event& e) { return std::vector<std::string>{patient(e), e.reason}; });
  WriteEventSection(html, report, "Pazienti importati", {"Codice nel vecchio programma", "Paziente", "Nuovo codice"},
                    [](const Event& e) { return e.kind == "importato"; },
                    [](const Event& e) {
                      // Strips the prefix ImportReport::PatientImported writes, leaving only the
                      // number; any other reason is shown as it is.
                      const std::string prefix = "nuovo codice ";
                      return std::vector<std::string>{e.code, e.name,
                                                      e.reason.rfind(prefix, 0) == 0 ? e.reason.substr(prefix.size()) : e.reason};
                    });
  html.Finish("</body>\n</html>\n");

  LineFile csv(files.csv);
  // Starts with the UTF-8 byte order mark, uses semicolons and CRLF line ends, and has the same
  // seven columns as the "Da sistemare" rows, with table and folder kept apart.
  csv.Write("\xEF\xBB\xBF" "Che cosa;Codice;Paziente;Tabella;Cartella;Perché;Che cosa fare\r\n");
  report.ForEachEvent([&](const Event& e) {
    const std::string todo = WhatToDo(e.kind, e.table);
    if (todo.empty()) return;
    csv.Write(CsvField(e.kind) + ';' + CsvField(e.code) + ';' + CsvField(e.name) + ';' + CsvField(e.table) + ';' +
              CsvField(e.folder) + ';' + CsvField(e.reason) + ';' + CsvField(todo) + "\r\n");
  });
  csv.Finish("");
  // Problems are checked only after both files are finished, so a failed HTML write still leaves
  // the CSV written. The first problem found is raised, and ImportReport::Close keeps it as its
  // closeProblem_.
  for (const LineFile* file : {&html, &csv})
    if (!file->Problem().empty()) throw Error(file->Problem());
  return files;
}

}  // namespace molvera
