// molvera-bench: the patient import on generated archives of 1,000 and 10,000 patients, with and
// without pictures, each into a fresh embedded installation, against its floor: the same target
// rows written with prepared insert statements and one commit per patient, nothing else,
// measured in the same run. Each import and each floor runs in a child process of its own, so
// its peak memory is its own and every run starts with a cold engine.
//
//   molvera-bench [--pazienti 1000,10000] [--cartella DIR] [--scala-immagini N] [--scritture-asincrone]
//
// --scritture-asincrone turns the archives' forced writes off (gfix -write async): a diagnosis
// of what the disk's flushes at each commit cost, not a way the product runs.
//
// The last three lines are for machines: ratio_to_floor (the worst import/floor ratio),
// scaling_10k_over_1k (the worst time ratio between the largest and the smallest size, for the
// same picture setting) and peak_rss_mib (the worst import).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBPreparedStatement.h"
#include "access/firebird/IBTransaction.h"
#include "access/firebird/SqlText.h"
#include "import/PatientImportJob.h"
#include "platform/ProgramFolder.h"
#include "schema/TargetSchema.h"
#include "target/dbNameUtils.h"
#include "tools/SamplePractice.h"

using namespace molvera;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What a child tells its parent, one line.
struct ChildResult {
  bool ok = false;
  double seconds = 0;
  long long patients = 0, rows = 0;
  double peakMiB = 0;
  double userSeconds = 0, systemSeconds = 0;  // CPU time of the child, to tell work from waiting
  std::string error;
};

// Runs `work` in a child process; it returns the line to hand back ("seconds patients rows").
template <typename Work>
ChildResult InChild(Work work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ChildResult failed;
    failed.error = "pipe non creata";
    return failed;
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string line;
    int code = 0;
    try {
      line = work();
    } catch (const std::exception& e) {
      line = std::string("errore ") + e.what();
      code = 1;
    }
    for (char& c : line)
      if (c == '\n') c = ' ';
    line += '\n';
    if (write(pipeFds[1], line.data(), line.size()) < 0) code = 2;
    close(pipeFds[1]);
    _exit(code);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  ChildResult result;
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  result.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
  result.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.error = text.empty() ? "processo terminato in modo anomalo" : text;
    return result;
  }
  std::istringstream in(text);
  in >> result.seconds >> result.patients >> result.rows;
  result.ok = static_cast<bool>(in);
  if (!result.ok) result.error = text;
  return result;
}

const char* const kTables[] = {"ANAGRAFICA", "ANAMNESI", "CARTELLE", "CLINICA", "CONTAB", "IMMAGINI"};

// Every row of archive 1 by patient, table by table, in the order the import writes them.
struct PatientRows {
  std::vector<std::vector<std::vector<Variant>>> tables = std::vector<std::vector<std::vector<Variant>>>(6);
};

struct ArchiveRows {
  std::vector<std::vector<std::string>> columns = std::vector<std::vector<std::string>>(6);
  std::map<std::int64_t, PatientRows> patients;
  long long rows = 0;
};

ArchiveRows ReadArchive(ib::TIBDatabase& db) {
  ArchiveRows archive;
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &db;
  for (int t = 0; t < 6; ++t) {
    ib::TIBDataSet data;
    data.Database = &db;
    data.Transaction = &tr;
    data.SelectSQL = {std::string("select * from ") + kTables[t]};
    data.Open();
    for (int c = 0; c < data.FieldCount(); ++c) archive.columns[t].push_back(data.Fields(c).FieldName());
    const int codeColumn = [&] {
      for (int c = 0; c < data.FieldCount(); ++c)
        if (archive.columns[t][c] == "CODICE_CLIENTE") return c;
      return 0;
    }();
    for (data.First(); !data.Eof(); data.Next()) {
      std::vector<Variant> row;
      for (int c = 0; c < data.FieldCount(); ++c) row.push_back(data.Fields(c).AsVariant());
      archive.patients[row[codeColumn].AsInteger()].tables[t].push_back(std::move(row));
      ++archive.rows;
    }
    data.Close();
  }
  tr.Commit();
  return archive;
}

void OpenArchive(ib::TIBDatabase& db, const std::string& name, const TargetConnections& target) {
  db.DatabaseName = name;
  db.Params = target.IBDbPaz.Params;
  db.SQLDialect = 1;
  db.Open();
}

// The floor: archive 1's rows written into the empty archive 2 with prepared inserts, one
// transaction per patient.
std::string WriteFloor(const stdfs::path& program) {
  SetProgramFolder(program);
  TargetConnections target;
  OpenTargetConfiguration(target);
  ib::TIBDatabase from, to;
  OpenArchive(from, target.file1, target);
  const ArchiveRows archive = ReadArchive(from);
  from.Close();
  OpenArchive(to, target.file2, target);

  ib::TIBTransaction tr;
  tr.DefaultDatabase = &to;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  const auto start = Clock::now();
  std::vector<std::unique_ptr<ib::TIBPreparedStatement>> inserts(6);
  for (const auto& [code, rows] : archive.patients) {
    if (rows.tables[0].empty()) continue;  // rows of no patient (none are written by the import)
    tr.StartTransaction();
    for (int t = 0; t < 6; ++t) {
      if (rows.tables[t].empty()) continue;
      if (!inserts[t]) {
        const std::vector<std::string> marks(archive.columns[t].size(), "?");
        inserts[t] = std::make_unique<ib::TIBPreparedStatement>(
            to, tr, std::string("insert into ") + kTables[t] + " (" + ib::sql::Join(archive.columns[t], ", ") +
                        ") values (" + ib::sql::Join(marks, ", ") + ")");
      }
      for (const auto& row : rows.tables[t]) inserts[t]->Execute(row);
    }
    tr.Commit();
  }
  const double seconds = Since(start);
  inserts.clear();
  to.Close();
  return std::to_string(seconds) + " " + std::to_string(archive.patients.size()) + " " + std::to_string(archive.rows);
}

std::string RunImport(const stdfs::path& program, const tools::SamplePracticeSummary& sample) {
  PatientImportRequest request;
  request.programFolder = program;
  request.sourceFile = sample.patientTable.string();
  request.imagingFolder = sample.imagingFolder.string();
  request.archive = 1;
  const auto start = Clock::now();
  const PatientImportOutcome outcome = RunPatientImportJob(request, nullptr);
  const double seconds = Since(start);
  const ImportCounts& c = outcome.counts;
  const long long rows = c.patientsImported + c.foldersImported + c.clinicalRowsImported + c.movementsImported +
                         c.imagesImported;
  return std::to_string(seconds) + " " + std::to_string(c.patientsImported) + " " + std::to_string(rows);
}

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::stoi(part));
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 10000};
  stdfs::path root = stdfs::temp_directory_path() / ("molvera-bench-" + std::to_string(getpid()));
  int pictureScale = 1;
  bool asyncWrites = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pazienti" && i + 1 < argc) sizes = ParseSizes(argv[++i]);
    else if (a == "--cartella" && i + 1 < argc) root = argv[++i];
    else if (a == "--scala-immagini" && i + 1 < argc) pictureScale = std::atoi(argv[++i]);
    else if (a == "--scritture-asincrone") asyncWrites = true;
    else {
      std::fprintf(stderr, "Uso: molvera-bench [--pazienti 1000,10000] [--cartella DIR] [--scala-immagini N] "
                           "[--scritture-asincrone]\n");
      return 2;
    }
  }
  if (sizes.empty()) return 2;

  double worstRatio = 0, worstScaling = 0, worstPeak = 0;
  std::map<bool, std::map<int, double>> importSeconds;
  bool failed = false;
  for (const bool pictures : {false, true}) {
    for (const int patients : sizes) {
      const stdfs::path folder = root / (std::to_string(patients) + (pictures ? "-immagini" : "-senza-immagini"));
      stdfs::remove_all(folder);
      tools::SamplePracticeOptions options;
      options.patients = patients;
      options.withPictures = pictures;
      options.pictureScale = pictureScale;
      auto start = Clock::now();
      const tools::SamplePracticeSummary sample = tools::GenerateSamplePractice(folder / "sorgente", options);
      const double generated = Since(start);
      const stdfs::path program = folder / "programma";
      const ChildResult install = InChild([&] {
        schema::CreateInstallation(program);
        if (asyncWrites) {
          for (const char* archive : {"pazienti.fdb", "pazienti1.fdb"}) {
            const std::string command =
                "gfix -write async -user SYSDBA '" + (program / "database" / archive).string() + "'";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("non riuscito: " + command);
          }
        }
        return std::string("0 0 0");
      });
      if (!install.ok) {
        std::printf("%d pazienti: installazione non creata: %s\n", patients, install.error.c_str());
        failed = true;
        continue;
      }
      const ChildResult import = InChild([&] { return RunImport(program, sample); });
      const ChildResult floor = InChild([&] { return WriteFloor(program); });
      if (!import.ok || !floor.ok) {
        std::printf("%d pazienti: %s %s\n", patients, import.error.c_str(), floor.error.c_str());
        failed = true;
        continue;
      }
      const double ratio = import.seconds / floor.seconds;
      importSeconds[pictures][patients] = import.seconds;
      worstRatio = std::max(worstRatio, ratio);
      worstPeak = std::max(worstPeak, import.peakMiB);
      std::printf("%6d pazienti %-15s sorgente %.1f s | import %.2f s (cpu %.1f+%.1f s), %.0f pazienti/s, %.0f righe/s,"
                  " picco %.0f MiB | floor %.2f s (%lld righe) | rapporto %.2f\n",
                  patients, pictures ? "con immagini" : "senza immagini", generated, import.seconds,
                  import.userSeconds, import.systemSeconds, static_cast<double>(import.patients) / import.seconds,
                  static_cast<double>(import.rows) / import.seconds, import.peakMiB, floor.seconds, floor.rows, ratio);
      std::fflush(stdout);
      stdfs::remove_all(folder);
    }
    const auto& times = importSeconds[pictures];
    if (times.size() >= 2) {
      const double scaling = times.rbegin()->second / times.begin()->second;
      std::printf("%s: %d/%d pazienti, rapporto dei tempi %.2f\n", pictures ? "con immagini" : "senza immagini",
                  times.rbegin()->first, times.begin()->first, scaling);
      worstScaling = std::max(worstScaling, scaling);
    }
  }
  stdfs::remove_all(root);
  std::printf("ratio_to_floor: %.2f\n", worstRatio);
  std::printf("scaling_10k_over_1k: %.2f\n", worstScaling);
  std::printf("peak_rss_mib: %.0f\n", worstPeak);
  return failed ? 1 : 0;
}
