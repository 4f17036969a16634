// A detail query following its master over a practice-sized archive: 10,000 patients and
// 50,000 record-folder rows keyed by "codice cliente", walked the way the import walks them.
// Prints the time of each phase and the cost of one detail re-run.
//
//   bench_detail_query [PATIENTS [ROWS_PER_PATIENT]]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "access/paradox/DataSource.h"
#include "access/paradox/Query.h"
#include "access/paradox/Table.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"

using namespace molvera;
using namespace molvera::paradox;
using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int main(int argc, char** argv) {
  const int patients = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int perPatient = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto folder = std::filesystem::temp_directory_path() / ("molvera-bench-detail-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "cartelle");

  auto start = Clock::now();
  {
    TableWriter w(folder / "pazienti.db", {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 30}});
    for (int p = 1; p <= patients; ++p) w.Append({p, "Paziente " + std::to_string(p)});
    w.Close();
  }
  {
    // Rows of one patient scattered over the file, as years of work leave them.
    TableWriter w(folder / "cartelle" / "pazienti.db",
                  {{"Codice Cliente", FieldType::Long}, {"Numero Cartella", FieldType::Short},
                   {"Data apertura", FieldType::Date}, {"Note", FieldType::Memo, 11}});
    for (int n = 1; n <= perPatient; ++n)
      for (int p = 1; p <= patients; ++p)
        w.Append({p, n, EncodeDate(2000 + n, 1, 1), "nota della cartella " + std::to_string(n)});
    w.Close();
  }
  std::printf("tables written: %d patients, %d detail rows, %.2f s\n", patients, patients * perPatient, Seconds(start));

  TTable master;
  master.SetDatabaseName(folder.string());
  master.SetTableName("PAZIENTI.DB");
  master.SetFilter("[Codice Cliente] > 0");
  master.SetFiltered(true);
  TDataSource source(&master);
  TQuery detail;
  detail.SetDatabaseName((folder / "cartelle").string());
  detail.SQL().push_back("select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\"");
  detail.SQL().push_back("order by o.\"Data apertura\"");
  detail.SetDataSource(&source);

  start = Clock::now();
  master.Open();
  detail.Open();  // reads the table and builds its index
  const double opening = Seconds(start);

  start = Clock::now();
  long rows = 0, reruns = 0, checksum = 0;
  for (master.First(); !master.Eof(); master.Next()) {
    ++reruns;
    for (detail.First(); !detail.Eof(); detail.Next()) {
      checksum += detail.FieldByName("Numero Cartella").AsInteger();
      ++rows;
    }
  }
  const double walking = Seconds(start);
  std::printf("open master + detail (index build): %.3f s\n", opening);
  std::printf("%ld detail re-runs, %ld detail rows read: %.3f s, %.1f us per re-run (checksum %ld)\n", reruns, rows,
              walking, walking * 1e6 / static_cast<double>(reruns), checksum);
  std::filesystem::remove_all(folder);
  return rows == static_cast<long>(patients) * perPatient ? 0 : 1;
}
