#pragma once
// The verbs of the headless command `molvera-import`: each is a name, a line of usage and an
// entry point that takes the words after the verb and returns the exit code. A new job is one
// more entry in the table of Verbs.cpp.

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace molvera::app {

using VerbArguments = std::vector<std::string>;

struct Verb {
  std::string_view name;
  std::string_view arguments;  // as the usage text shows them
  std::string_view summary;    // one line, Italian
  int (*run)(const VerbArguments& arguments, std::ostream& out, std::ostream& err);
};

std::span<const Verb> Verbs();
const Verb* FindVerb(std::string_view name);
void PrintUsage(std::ostream& out);

// Exit codes shared by the verbs.
constexpr int kExitOk = 0;      // done: everything moved, apart from what stated rules leave out
constexpr int kExitFailed = 1;  // the job failed; the reason is on the error stream
constexpr int kExitUsage = 2;   // the command line is wrong
// The job finished but left something behind that the user can act on: patients, rows or values
// not moved, pictures not found or not copied, a difference the reconciliation found, a damaged
// table read as far as its blocks go; for verifica, something that needs attention. The report
// (or the error stream) says what.
constexpr int kExitLeftBehind = 3;
// Stopped by a signal: 128 plus its number, 130 for Ctrl+C (see StopOnSignals.h).

// ispeziona FILE.db [--codepage N]: the table as CSV (UTF-8) on the output stream; kExitLeftBehind
// for a damaged table shown as far as its blocks go.
int RunIspeziona(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

// pazienti --sorgente FILE.db --cartella-programma DIR [...]: the patient import, with a progress
// bar on the error stream, the counts, where the pictures went, the reconciliation and the
// report's path at the end; kExitLeftBehind when something did not move or differs.
int RunPazienti(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

// verifica --sorgente FILE.db --cartella-programma DIR [...]: the check before an import; its last
// line is "verifica: pazienti N, da importare M, problemi K"; kExitOk when nothing needs attention
// (K is 0), kExitLeftBehind when something does, kExitFailed when the source or the archive
// cannot be read.
int RunVerifica(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

// riconcilia, with the options of verifica: the reconciliation of the recorded import of the
// source into the archive, at any time after it, with the same table, last line and exit codes as
// pazienti.
int RunRiconcilia(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

// demo --cartella DIR [--pazienti N] [--senza-copia]: a sample practice in DIR/sorgente, an
// installation in DIR/programma, the patient import into archive 1 (pictures embedded) and 2
// (pictures copied; not with --senza-copia), both price lists and both agendas, and what moved.
int RunDemo(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

// prestazioni --sorgente FILE.db --cartella-programma DIR [--elenco 1|2|3] [--operazione ...]: a
// services list into CODICI, CODICI2 or CODICI_ORTO.
int RunPrestazioni(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

// agende --sorgente FILE.db|NAME --cartella-programma DIR [--agenda 1|2|3] [--cartella-sorgente
// DIR]: an appointment book into AGENDA1-3, emptied first.
int RunAgende(const VerbArguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace molvera::app
