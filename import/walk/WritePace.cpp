#include "import/walk/WritePace.h"

#include <chrono>
#include <string>
#include <vector>

#include "access/firebird/IBBatch.h"
#include "platform/Variant.h"

namespace molvera {
namespace {

constexpr const char* kSavepoint = "MISURA";
// A few blocks' worth: enough for the calls to show, not enough to wait for.
constexpr int kRows = 600;

}  // namespace

double MeasureWritePace(ib::TIBDatabase& archive, ib::TIBTransaction& transaction) {
  if (!transaction.Active()) transaction.StartTransaction();
  transaction.Savepoint(kSavepoint);
  ib::TIBBatch batch(archive, transaction,
                     "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, "
                     "PREZZO, PREZZOSC, DATA)\nvalues (:CODICE_CLIENTE, :NUMERO_CARTELLA, :AUTOID, :DENTE, :TERAPIA, "
                     ":DESCRIZIONE, :PREZZO, :PREZZOSC, :DATA)");
  batch.ParamNames();  // prepared before the clock starts, as an import prepares once
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= kRows; ++i) {
    // A code no patient has: the rows are undone anyway.
    rows.push_back({Variant(std::int64_t{-1}), Variant(std::int64_t{1}), Variant(std::int64_t{i}), Variant("11"),
                    Variant("CONS01"), Variant("Otturazione di prova " + std::to_string(i)), Variant(55.5), Variant(50.0),
                    Variant(TDateTime(40000 + i % 365))});
  }
  const auto start = std::chrono::steady_clock::now();
  batch.Execute(rows);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  transaction.RollbackToSavepoint(kSavepoint);
  return kRows / std::max(seconds, 1e-6);
}

}  // namespace molvera
