// molvera-bench: the patient import on generated archives of 1,000 and 10,000 patients, with and
// without pictures, each into a fresh embedded installation, against two references measured in
// the same run on the same rows: the limit (archive 1's rows, as the import left them, written
// into the empty archive 2 with prepared inserts, committed in groups as the import commits them,
// with a savepoint per patient) and the floor of before (the same rows, one commit per patient).
// Each import and each reference runs in a child process of its own, so its peak memory is its
// own and every run starts with a cold engine.
//
//   molvera-bench [--pazienti 1000,10000] [--ripetizioni 3] [--pazienti-foto 1000]
//                 [--scala-foto 16] [--cartella DIR] [--scala-immagini N] [--scritture-asincrone]
//
// On a noisy machine an import and its limit are run one after the other, --ripetizioni times,
// each pair on a fresh copy of the installation; the figures are medians, and the ratio is the
// median of the pairs' ratios, so a slow spell slows both sides of a pair alike.
//
// The photo run imports --pazienti-foto patients whose pictures have the size of intra-oral
// photos and radiographs (--scala-foto 16: 1024 x 768 pixels, bitmaps of 0.8 and 2.4 MB, JPEGs)
// once embedding them in the archive and once copying them into the image folder, and times the
// picture conversion alone (every file read and made JPEG as the import does) to show its share.
//
// --scritture-asincrone turns the archives' forced writes off (gfix -write async): a diagnosis
// of what the disk's flushes at each commit cost, not a way the product runs.
//
// The last lines are for machines: ratio_to_limit (the 10,000-patient import without pictures,
// run once more with its reconciliation turned off, over its limit; the largest size when 10,000
// is not run), the same for the job with the reconciliation, seconds_10k and seconds_10k_pictures
// (the imports without it), reconciliation_share (what the reconciliation adds to the job, which
// runs it beside the walk: the job with it less the import without it, over the import without
// it) and peak_rss_mib (the worst job, reconciliation included). Instructions are not counted: the
// machine's virtual CPU gives no hardware counters (perf_event_open fails); the CPU time per
// patient stands for them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/firebird/IBBatch.h"
#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBPreparedStatement.h"
#include "access/firebird/IBTransaction.h"
#include "access/firebird/SqlText.h"
#include "import/walk/ImageImport.h"
#include "import/job/PatientImportJob.h"
#include "platform/ProgramFolder.h"
#include "schema/TargetSchema.h"
#include "bench/LatencyRelay.h"
#include "platform/IniFile.h"
#include "target/dbNameUtils.h"
#include "tools/SamplePractice.h"

using namespace molvera;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What a child tells its parent, one line.
// The line holds numbers, the first the seconds the work took.
struct ChildResult {
  bool ok = false;
  std::vector<double> values;
  double seconds() const { return values.empty() ? 0 : values[0]; }
  double value(std::size_t i) const { return i < values.size() ? values[i] : 0; }
  double peakMiB = 0;
  double userSeconds = 0, systemSeconds = 0;  // CPU time of the child, to tell work from waiting
  std::string error;
};

// Runs `work` in a child process; it returns the line to hand back (numbers, seconds first).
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
  for (double v; in >> v;) result.values.push_back(v);
  result.ok = !result.values.empty();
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

// Archive 1's rows, with archive 2 opened on `archiveTwo` to write them into.
ArchiveRows ReadArchiveOne(const stdfs::path& program, ib::TIBDatabase& archiveTwo) {
  SetProgramFolder(program);
  TargetConnections target;
  OpenTargetConfiguration(target);
  ib::TIBDatabase from;
  OpenArchive(from, target.file1, target);
  ArchiveRows archive = ReadArchive(from);
  from.Close();
  OpenArchive(archiveTwo, target.file2, target);
  return archive;
}

// Archive 1's rows written into the empty archive 2 with prepared inserts: committed every
// `groupPatients` patients or `groupSeconds`, whichever comes first, each patient behind a
// savepoint when groups hold more than one. Gives "seconds patients rows".
std::string WriteRows(const stdfs::path& program, const CommitGroups& groups) {
  ib::TIBDatabase to;
  const ArchiveRows archive = ReadArchiveOne(program, to);
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &to;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  const bool savepoints = groups.patients > 1;
  const auto start = Clock::now();
  auto opened = start;
  std::int64_t inGroup = 0;
  std::vector<std::unique_ptr<ib::TIBPreparedStatement>> inserts(6);
  for (const auto& [code, rows] : archive.patients) {
    if (rows.tables[0].empty()) continue;  // rows of no patient (none are written by the import)
    if (!tr.Active()) {
      tr.StartTransaction();
      opened = Clock::now();
    }
    if (savepoints) tr.Savepoint("PAZIENTE");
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
    if (++inGroup >= groups.patients || Since(opened) >= groups.seconds) {
      tr.Commit();
      inGroup = 0;
    }
  }
  if (tr.Active()) tr.Commit();
  const double seconds = Since(start);
  inserts.clear();
  to.Close();
  return std::to_string(seconds) + " " + std::to_string(archive.patients.size()) + " " + std::to_string(archive.rows);
}

// The walk alone, from its first patient to its last commit: its time and the calls it waited for.
struct WalkWatch : QuietObserver {
  Clock::time_point start, end;
  std::uint64_t tripsAtStart = 0, trips = 0;
  void ImportStarted(std::int64_t) override {
    start = Clock::now();
    tripsAtStart = ib::RoundTrips();
  }
  void ImportFinished(const ImportCounts&) override {
    end = Clock::now();
    trips = ib::RoundTrips() - tripsAtStart;
  }
};

// Gives "seconds patients rows statements walk-seconds walk-round-trips reconciliation-seconds"; the
// seconds are the whole job's, the reconciliation included (what is left of it after the walk is
// its own figure).
std::string RunImport(const stdfs::path& program, const tools::SamplePracticeSummary& sample, bool reconcile = true) {
  ImportRequest request;
  request.programFolder = program;
  request.sourceFile = sample.patientTable.string();
  request.options.importImages = true;
  request.options.imagingFolder = sample.imagingFolder.string();
  request.archive = 1;
  const std::uint64_t statementsBefore = ib::StatementsExecuted();
  WalkWatch walk;
  const auto start = Clock::now();
  ImportRunControl control;
  control.reconcile = reconcile;
  const PatientImportOutcome outcome = RunPatientImportJob(request, &walk, control);
  const double seconds = Since(start);
  const std::uint64_t statements = ib::StatementsExecuted() - statementsBefore;
  const ImportCounts& c = outcome.counts;
  const long long rows = c.patientsImported + c.foldersImported + c.clinicalRowsImported + c.movementsImported +
                         c.imagesImported;
  return std::to_string(seconds) + " " + std::to_string(c.patientsImported) + " " + std::to_string(rows) + " " +
         std::to_string(statements) + " " + std::to_string(std::chrono::duration<double>(walk.end - walk.start).count()) +
         " " + std::to_string(walk.trips) + " " + std::to_string(outcome.reconciliation.seconds);
}

// Archive 1's rows written into the empty archive 2 as EXECUTE BLOCK statements of many rows,
// table by table, committed in groups of patients as the import commits them: the batched limit.
// Gives "seconds patients rows round-trips".
std::string WriteRowsInBlocks(const stdfs::path& program, const CommitGroups& groups) {
  ib::TIBDatabase to;
  const ArchiveRows archive = ReadArchiveOne(program, to);
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &to;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  std::vector<std::unique_ptr<ib::TIBBatch>> batches(6);
  for (int t = 0; t < 6; ++t) {
    std::vector<std::string> marks;
    for (const std::string& column : archive.columns[t]) marks.push_back(":" + column);
    batches[t] = std::make_unique<ib::TIBBatch>(to, tr, std::string("insert into ") + kTables[t] + " (" +
                                                            ib::sql::Join(archive.columns[t], ", ") + ") values (" +
                                                            ib::sql::Join(marks, ", ") + ")");
  }
  std::vector<std::vector<std::vector<Variant>>> group(6);
  std::int64_t inGroup = 0;
  const auto writeGroup = [&] {
    for (int t = 0; t < 6; ++t) {
      for (const auto& outcome : batches[t]->Execute(group[t]))
        if (outcome.refused) throw *outcome.refused;
      group[t].clear();
    }
    tr.Commit();
    inGroup = 0;
  };
  const std::uint64_t tripsBefore = ib::RoundTrips();
  const auto start = Clock::now();
  auto opened = start;
  for (const auto& [code, rows] : archive.patients) {
    if (rows.tables[0].empty()) continue;  // rows of no patient (none are written by the import)
    if (inGroup == 0) opened = Clock::now();
    for (int t = 0; t < 6; ++t) group[t].insert(group[t].end(), rows.tables[t].begin(), rows.tables[t].end());
    if (++inGroup >= groups.patients || Since(opened) >= groups.seconds) writeGroup();
  }
  if (inGroup > 0) writeGroup();
  const double seconds = Since(start);
  const std::uint64_t trips = ib::RoundTrips() - tripsBefore;
  batches.clear();
  to.Close();
  return std::to_string(seconds) + " " + std::to_string(archive.patients.size()) + " " +
         std::to_string(archive.rows) + " " + std::to_string(trips);
}

// The installation's pictures copied into its image folder instead of embedded.
std::string CopyPicturesInto(const stdfs::path& program) {
  SetProgramFolder(program);
  TargetConnections target;
  OpenTargetConfiguration(target);
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &target.IBDatabaseConfig;
  for (const char* statement :
       {"delete from IMP_IMMAGINI",
        "insert into IMP_IMMAGINI (ID, SAVETO, EXTERNAL_FOLDER, NO_SOTTODIR) values (1, '1', null, '0')"}) {
    ib::TIBPreparedStatement(target.IBDatabaseConfig, tr, statement).Execute({});
  }
  tr.Commit();
  return "0";
}

// Every picture file of the folder read and made JPEG as the embedding import does: "seconds
// files megabytes".
std::string ConvertPictures(const stdfs::path& folder) {
  const auto start = Clock::now();
  long long files = 0;
  double bytes = 0;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    LoadImageAsJpeg(entry.path().string());
    ++files;
    bytes += static_cast<double>(entry.file_size());
  }
  return std::to_string(Since(start)) + " " + std::to_string(files) + " " + std::to_string(bytes / 1048576.0);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A new installation in `program`, its forced writes off when asked.
ChildResult Install(const stdfs::path& program, bool asyncWrites) {
  return InChild([&] {
    schema::CreateInstallation(program);
    if (asyncWrites) {
      for (const char* archive : {"pazienti.fdb", "pazienti1.fdb"}) {
        const std::string command = "gfix -write async -user SYSDBA '" + (program / "database" / archive).string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("non riuscito: " + command);
      }
    }
    return std::string("0");
  });
}

void CopyInstallation(const stdfs::path& from, const stdfs::path& to) {
  stdfs::remove_all(to);
  stdfs::copy(from, to, stdfs::copy_options::recursive);
}

// The project's own Firebird server on loopback (scripts/firebird-server.sh), on a port and in a
// folder of the benchmark's own, stopped when the benchmark ends.
class BenchServer {
 public:
  BenchServer(int port, const stdfs::path& folder) : environment_(Environment(port, folder)) {
    if (std::system((environment_ + " bash " + Script() + " start >/dev/null").c_str()) != 0)
      throw std::runtime_error("server Firebird non avviato (" + Script() + ")");
  }
  ~BenchServer() { (void)std::system((environment_ + " bash " + Script() + " stop").c_str()); }
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;
  static std::string Password() { return "molvera"; }

 private:
  static std::string Script() { return std::string(MOLVERA_SOURCE_DIR) + "/scripts/firebird-server.sh"; }
  static std::string Environment(int port, const stdfs::path& folder) {
    return "MOLVERA_FB_PORT=" + std::to_string(port) + " MOLVERA_FB_DIR='" + folder.string() +
           "' MOLVERA_FB_PASSWORD=" + Password();
  }
  std::string environment_;
};

// The first port from `from` on that is free on loopback together with the next one (the server's
// and the relay's): other servers may run on this machine.
int FreePorts(int from) {
  const auto free = [](int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) close(s);
    return ok;
  };
  for (int port = from; port < from + 200; port += 2)
    if (free(port) && free(port + 1)) return port;
  throw std::runtime_error("nessuna porta libera da " + std::to_string(from));
}

// The installation's databases reached through a server at `host` ("localhost/3090") with its
// password, as a practice's config.ini names its server.
void PointAtServer(const stdfs::path& program, const std::string& host) {
  const stdfs::path ini = program / "config.ini";
  std::ofstream out(ini, std::ios::binary | std::ios::trunc);
  out << "[Database]\r\nFile=\r\nprotocollo=0\r\nhost=" << host << "\r\nuser=SYSDBA\r\npwd=" << BenchServer::Password()
      << "\r\n";
  if (!out.flush()) throw std::runtime_error("config.ini non scritto in " + program.string());
}

std::vector<double> ParseMilliseconds(const std::string& text) {
  std::vector<double> values;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) values.push_back(std::stod(part));
  return values;
}

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::stoi(part));
  return sizes;
}

// A generated archive of `patients` without pictures, made anew under folder/sorgente.
tools::SamplePracticeSummary ArchiveWithoutPictures(const stdfs::path& folder, int patients) {
  stdfs::remove_all(folder);
  tools::SamplePracticeOptions options;
  options.patients = patients;
  options.withPictures = false;
  return tools::GenerateSamplePractice(folder / "sorgente", options);
}

// One setting of the network runs: straight to the server, or through the relay.
struct NetworkSetting {
  const char* name;
  double rttMs;  // < 0: no relay
};

struct NetworkResult {
  double importSeconds = 0, walkSeconds = 0, limitSeconds = 0;
  double tripsPerPatient = 0, relayTripsPerPatient = 0, limitTripsPerPatient = 0;
  double peakMiB = 0;
  bool ok = false;
};

// The same archive imported through the benchmark's own server, straight and through the relay
// at each round trip, each import beside its batched limit at the same latency.
std::map<double, NetworkResult> NetworkRuns(const stdfs::path& root, int patients, const std::vector<double>& rtts,
                                            int serverPort, bool asyncWrites) {
  std::map<double, NetworkResult> results;
  const stdfs::path folder = root / "rete";
  const tools::SamplePracticeSummary sample = ArchiveWithoutPictures(folder, patients);
  const stdfs::path pristine = folder / "installazione", program = folder / "programma";
  const ChildResult install = Install(pristine, asyncWrites);
  if (!install.ok) {
    std::printf("rete: installazione non creata: %s\n", install.error.c_str());
    return results;
  }
  serverPort = FreePorts(serverPort);
  const BenchServer server(serverPort, folder / "server");
  const CommitGroups groups{};
  std::vector<NetworkSetting> settings = {{"server locale", -1}};
  for (double rtt : rtts) settings.push_back({"relay", rtt});
  for (const NetworkSetting& setting : settings) {
    CopyInstallation(pristine, program);
    std::unique_ptr<bench::LatencyRelay> relay;
    int port = serverPort;
    if (setting.rttMs >= 0) {
      port = serverPort + 1;
      relay = std::make_unique<bench::LatencyRelay>(
          port, serverPort, std::chrono::microseconds(static_cast<long>(setting.rttMs * 500)));
    }
    PointAtServer(program, "localhost/" + std::to_string(port));
    // The import alone (its reconciliation, which runs beside it on a connection of its own, turned
    // off): its time and its calls are the walk's. Then the job, reconciliation and all.
    const std::uint64_t relayBefore = relay ? relay->RoundTrips() : 0;
    const ChildResult import = InChild([&] { return RunImport(program, sample, false); });
    const std::uint64_t relayTrips = relay ? relay->RoundTrips() - relayBefore : 0;
    const ChildResult limit = InChild([&] { return WriteRowsInBlocks(program, groups); });
    const stdfs::path withReconciliation = folder / "programma-con-riconciliazione";
    CopyInstallation(pristine, withReconciliation);
    PointAtServer(withReconciliation, "localhost/" + std::to_string(port));
    const ChildResult job = InChild([&] { return RunImport(withReconciliation, sample); });
    NetworkResult& r = results[setting.rttMs];
    if (!import.ok || !limit.ok || !job.ok) {
      std::printf("rete, %s %.1f ms: %s %s %s\n", setting.name, setting.rttMs, import.error.c_str(),
                  limit.error.c_str(), job.error.c_str());
      continue;
    }
    const double imported = import.value(1);
    r = {import.seconds(), import.value(4), limit.seconds(), import.value(5) / imported,
         static_cast<double>(relayTrips) / imported, limit.value(3) / imported, std::max(import.peakMiB, job.peakMiB), true};
    char where[64];
    std::snprintf(where, sizeof where, setting.rttMs < 0 ? "%s" : "%s RTT %.1f ms", setting.name, setting.rttMs);
    std::printf("%6d pazienti via %-18s import %.2f s (scrittura %.2f s), %.2f chiamate al server/paziente"
                " (scambi visti dal relay: %.2f), picco %.0f MiB | con la riconciliazione %.2f s (dopo la scrittura"
                " %.2f s) | limite a blocchi %.2f s, %.2f chiamate/paziente | rapporto al limite %.2f (scrittura %.2f)\n",
                patients, where, r.importSeconds, r.walkSeconds, r.tripsPerPatient, r.relayTripsPerPatient, r.peakMiB,
                job.seconds(), job.value(6), r.limitSeconds, r.limitTripsPerPatient, r.importSeconds / r.limitSeconds,
                r.walkSeconds / r.limitSeconds);
    std::fflush(stdout);
    stdfs::remove_all(program);
    stdfs::remove_all(withReconciliation);
  }
  stdfs::remove_all(folder);
  return results;
}

// The peak memory of one import of a large archive, without a limit beside it.
ChildResult LargeImport(const stdfs::path& root, int patients, bool asyncWrites) {
  const stdfs::path folder = root / "memoria";
  const tools::SamplePracticeSummary sample = ArchiveWithoutPictures(folder, patients);
  const ChildResult install = Install(folder / "programma", asyncWrites);
  if (!install.ok) return install;
  ChildResult import = InChild([&] { return RunImport(folder / "programma", sample); });
  stdfs::remove_all(folder);
  return import;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 10000};
  stdfs::path root = stdfs::temp_directory_path() / ("molvera-bench-" + std::to_string(getpid()));
  int pictureScale = 1, repeats = 3, photoPatients = 1000, photoScale = 16;
  int networkPatients = 1000, serverPort = 3290, memoryPatients = 0;
  std::vector<double> rtts = {0.5, 2.0};
  bool asyncWrites = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pazienti" && i + 1 < argc) sizes = ParseSizes(argv[++i]);
    else if (a == "--ripetizioni" && i + 1 < argc) repeats = std::atoi(argv[++i]);
    else if (a == "--pazienti-foto" && i + 1 < argc) photoPatients = std::atoi(argv[++i]);
    else if (a == "--scala-foto" && i + 1 < argc) photoScale = std::atoi(argv[++i]);
    else if (a == "--cartella" && i + 1 < argc) root = argv[++i];
    else if (a == "--scala-immagini" && i + 1 < argc) pictureScale = std::atoi(argv[++i]);
    else if (a == "--scritture-asincrone") asyncWrites = true;
    else if (a == "--pazienti-rete" && i + 1 < argc) networkPatients = std::atoi(argv[++i]);
    else if (a == "--rtt" && i + 1 < argc) rtts = ParseMilliseconds(argv[++i]);
    else if (a == "--porta-server" && i + 1 < argc) serverPort = std::atoi(argv[++i]);
    else if (a == "--pazienti-memoria" && i + 1 < argc) memoryPatients = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "Uso: molvera-bench [--pazienti 1000,10000] [--ripetizioni 3] [--pazienti-foto 1000] "
                           "[--scala-foto 16] [--cartella DIR] [--scala-immagini N] [--scritture-asincrone]\n"
                           "                    [--pazienti-rete 1000] [--rtt 0.5,2] [--porta-server 3290]"
                           " [--pazienti-memoria 100000]\n");
      return 2;
    }
  }
  if (sizes.empty() || repeats < 1) return 2;
  std::sort(sizes.begin(), sizes.end());
  const CommitGroups groups{};  // the import's own
  std::printf("gruppi: %lld pazienti o %.0f s; %d ripetizioni, mediane\n", static_cast<long long>(groups.patients),
              groups.seconds, repeats);

  double worstPeak = 0;
  std::map<bool, std::map<int, double>> importSeconds, ratios, ratiosWithReconciliation, cpuPerPatient,
      reconciliationShares;
  bool failed = false;
  for (const bool pictures : {false, true}) {
    for (const int patients : sizes) {
      const stdfs::path folder = root / (std::to_string(patients) + (pictures ? "-immagini" : "-senza-immagini"));
      stdfs::remove_all(folder);
      tools::SamplePracticeOptions options;
      options.patients = patients;
      options.withPictures = pictures;
      options.pictureScale = pictureScale;
      const auto start = Clock::now();
      const tools::SamplePracticeSummary sample = tools::GenerateSamplePractice(folder / "sorgente", options);
      const double generated = Since(start);
      const stdfs::path pristine = folder / "installazione", program = folder / "programma";
      const ChildResult install = Install(pristine, asyncWrites);
      if (!install.ok) {
        std::printf("%d pazienti: installazione non creata: %s\n", patients, install.error.c_str());
        failed = true;
        continue;
      }
      std::vector<double> imports, limits, pairRatios, withReconciliation, cpu, shares, jobs;
      ChildResult import, floor;
      for (int r = 0; r < repeats && !failed; ++r) {
        // The import alone (its reconciliation turned off) beside the job, in turn first and second,
        // so that the machine's drift between two runs weighs on both sides alike.
        ChildResult alone;
        const stdfs::path aloneProgram = folder / "programma-solo";
        const auto importAlone = [&] {
          CopyInstallation(pristine, aloneProgram);
          alone = InChild([&] { return RunImport(aloneProgram, sample, false); });
          stdfs::remove_all(aloneProgram);
        };
        if (r % 2 == 1) importAlone();
        CopyInstallation(pristine, program);
        import = InChild([&] { return RunImport(program, sample); });
        if (r % 2 == 0) importAlone();
        const ChildResult limit = InChild([&] { return WriteRows(program, groups); });
        if (r == 0 && import.ok && limit.ok) {
          stdfs::copy_file(pristine / "database" / "pazienti1.fdb", program / "database" / "pazienti1.fdb",
                           stdfs::copy_options::overwrite_existing);
          floor = InChild([&] { return WriteRows(program, CommitGroups{1, 0}); });
        }
        if (!import.ok || !limit.ok || !floor.ok) {
          std::printf("%d pazienti: %s %s %s\n", patients, import.error.c_str(), limit.error.c_str(),
                      floor.error.c_str());
          failed = true;
          break;
        }
        // What the proof costs is what the job takes beyond the import alone.
        if (!alone.ok) {
          std::printf("%d pazienti: %s\n", patients, alone.error.c_str());
          failed = true;
          break;
        }
        const double importOnly = alone.seconds();
        imports.push_back(importOnly);
        limits.push_back(limit.seconds());
        pairRatios.push_back(importOnly / limit.seconds());
        withReconciliation.push_back(import.seconds() / limit.seconds());
        cpu.push_back((alone.userSeconds + alone.systemSeconds) / alone.value(1));
        shares.push_back((import.seconds() - importOnly) / importOnly);
        jobs.push_back(import.seconds());
        worstPeak = std::max(worstPeak, import.peakMiB);
      }
      stdfs::remove_all(program);
      if (imports.empty()) continue;
      importSeconds[pictures][patients] = Median(imports);
      ratios[pictures][patients] = Median(pairRatios);
      cpuPerPatient[pictures][patients] = Median(cpu);
      reconciliationShares[pictures][patients] = Median(shares);
      ratiosWithReconciliation[pictures][patients] = Median(withReconciliation);
      const double rows = import.value(2), imported = import.value(1);
      std::printf("%6d pazienti %-15s sorgente %.1f s | import %.2f s (cpu %.1f+%.1f s), %.0f pazienti/s, %.0f righe/s,"
                  " %.1f istruzioni SQL/paziente, %.2f chiamate al motore/paziente, picco %.0f MiB | limite %.2f s | floor di prima %.2f s (%.0f righe)"
                  " | rapporto al limite %.2f (min %.2f, max %.2f) | con la riconciliazione %.2f s (dopo la scrittura"
                  " %.2f s), +%.0f %% dell'importazione (min %+.0f %%, max %+.0f %%)\n",
                  patients, pictures ? "con immagini" : "senza immagini", generated, Median(imports),
                  import.userSeconds, import.systemSeconds, imported / Median(imports), rows / Median(imports),
                  import.value(3) / imported, import.value(5) / imported, import.peakMiB, Median(limits), floor.seconds(), floor.value(2),
                  Median(pairRatios), *std::min_element(pairRatios.begin(), pairRatios.end()),
                  *std::max_element(pairRatios.begin(), pairRatios.end()), Median(jobs), import.value(6),
                  100 * Median(shares), 100 * *std::min_element(shares.begin(), shares.end()),
                  100 * *std::max_element(shares.begin(), shares.end()));
      std::fflush(stdout);
      stdfs::remove_all(folder);
    }
    const auto& cpu = cpuPerPatient[pictures];
    if (cpu.size() >= 2)
      std::printf("%s: cpu per paziente %d/%d pazienti %.2f\n", pictures ? "con immagini" : "senza immagini",
                  cpu.rbegin()->first, cpu.begin()->first, cpu.rbegin()->second / cpu.begin()->second);
  }

  if (photoPatients > 0 && !failed) {
    const stdfs::path folder = root / "foto";
    stdfs::remove_all(folder);
    tools::SamplePracticeOptions options;
    options.patients = photoPatients;
    options.pictureScale = photoScale;
    const tools::SamplePracticeSummary sample = tools::GenerateSamplePractice(folder / "sorgente", options);
    const stdfs::path pristine = folder / "installazione", program = folder / "programma";
    const ChildResult conversion = InChild([&] { return ConvertPictures(sample.pictureFolder); });
    const ChildResult install = Install(pristine, asyncWrites);
    for (const bool copied : {false, true}) {
      if (!install.ok || !conversion.ok) break;
      CopyInstallation(pristine, program);
      if (copied) InChild([&] { return CopyPicturesInto(program); });
      const ChildResult import = InChild([&] { return RunImport(program, sample); });
      if (!import.ok) {
        std::printf("foto: %s\n", import.error.c_str());
        failed = true;
        break;
      }
      worstPeak = std::max(worstPeak, import.peakMiB);
      std::printf("%6d pazienti con foto %-8s %.0f file, %.0f MiB | import %.2f s (cpu %.1f+%.1f s), %.1f MiB/s,"
                  " picco %.0f MiB | conversione delle immagini da sola %.2f s\n",
                  photoPatients, copied ? "copiate" : "incluse", conversion.value(1), conversion.value(2),
                  import.seconds(), import.userSeconds, import.systemSeconds, conversion.value(2) / import.seconds(),
                  import.peakMiB, conversion.seconds());
      std::fflush(stdout);
      stdfs::remove_all(program);
    }
    if (!install.ok || !conversion.ok) {
      std::printf("foto: %s %s\n", install.error.c_str(), conversion.error.c_str());
      failed = true;
    }
    stdfs::remove_all(folder);
  }
  std::map<double, NetworkResult> network;
  if (networkPatients > 0 && !failed) {
    try {
      network = NetworkRuns(root, networkPatients, rtts, serverPort, asyncWrites);
    } catch (const std::exception& e) {
      std::printf("rete: %s\n", e.what());
    }
    for (const auto& [rtt, r] : network) {
      if (!r.ok) failed = true;
      worstPeak = std::max(worstPeak, r.peakMiB);
    }
    if (network.empty()) failed = true;
  }
  double peak100k = 0;
  if (memoryPatients > 0 && !failed) {
    const ChildResult large = LargeImport(root, memoryPatients, asyncWrites);
    if (large.ok) {
      peak100k = large.peakMiB;
      std::printf("%6d pazienti senza immagini: import %.1f s, %.2f chiamate al server/paziente, picco %.0f MiB\n",
                  memoryPatients, large.seconds(), large.value(5) / large.value(1), large.peakMiB);
    } else {
      std::printf("%d pazienti: %s\n", memoryPatients, large.error.c_str());
      failed = true;
    }
  }
  stdfs::remove_all(root);

  // The 10,000-patient figures, or the largest size run.
  const auto at = [&](const std::map<int, double>& bySize) {
    const auto found = bySize.find(10000);
    return found != bySize.end() ? found->second : bySize.empty() ? 0 : bySize.rbegin()->second;
  };
  std::printf("ratio_to_limit: %.2f\n", at(ratios[false]));
  std::printf("seconds_10k: %.2f\n", at(importSeconds[false]));
  std::printf("seconds_10k_pictures: %.2f\n", at(importSeconds[true]));
  std::printf("ratio_to_limit_with_reconciliation: %.2f\n", at(ratiosWithReconciliation[false]));
  std::printf("reconciliation_share: %.2f\n", at(reconciliationShares[false]));
  std::printf("peak_rss_mib: %.0f\n", worstPeak);
  const auto over = [&](double rtt) {
    const auto found = network.find(rtt);
    return found != network.end() && found->second.ok ? &found->second : nullptr;
  };
  const NetworkResult* slowest = network.empty() ? nullptr : over(network.rbegin()->first);
  std::printf("round_trips_per_patient: %.2f\n", slowest ? slowest->tripsPerPatient : 0.0);
  std::printf("seconds_1k_rtt_0_5: %.2f\n", over(0.5) ? over(0.5)->importSeconds * 1000 / networkPatients : 0.0);
  std::printf("seconds_1k_rtt_2: %.2f\n", over(2.0) ? over(2.0)->importSeconds * 1000 / networkPatients : 0.0);
  std::printf("ratio_to_batched_limit_rtt_2: %.2f\n", over(2.0) ? over(2.0)->importSeconds / over(2.0)->limitSeconds : 0.0);
  if (memoryPatients > 0)
    std::printf("peak_rss_mib_%dk: %.0f\n", memoryPatients / 1000, peak100k);
  return failed ? 1 : 0;
}
