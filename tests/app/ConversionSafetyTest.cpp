// The conversions cannot pass off garbage: a table that is not an agenda is refused before the
// agenda is touched, naming the column; a services-list or agenda conversion killed at any
// moment leaves the old list or agenda, or the new one whole.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "ChildProcess.h"
#endif
#include "CommandRun.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

using paradox::FieldDef;
using paradox::FieldType;
using testkit::TargetDatabase;

// Each test gets its own test folder holding an installation in "programma" and an empty
// "sorgente" folder for the Paradox tables it writes; every run of the command sends its error
// stream through a file in that same folder.
class ConversionSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_ / "programma";
    schema::CreateInstallation(program_);
    std::filesystem::create_directories(folder_ / "sorgente");
  }
  testkit::CommandResult Run(const std::vector<std::string>& words) {
    return testkit::RunImportCommand(words, folder_.path());
  }
  std::filesystem::path Source(const std::string& name) const { return folder_ / "sorgente" / name; }
  // Lists AGENDAn of agenda.fdb, opened with dialect 3, ordered by date and then time, as one
  // "DATA ORA PAZIENTE" line per row. Two calls give equal text only when the rows and their order
  // match, and the count of '\n' is the count of rows.
  std::string Agenda(int n) const {
    std::string rows;
    for (const auto& row : TargetDatabase(program_ / "database" / "agenda.fdb", {.dialect = 3})
                               .Values("select DATA, ORA, PAZIENTE from AGENDA" + std::to_string(n) + " order by 1, 2"))
      rows += row[0].AsString() + " " + row[1].AsString() + " " + row[2].AsString() + "\n";
    return rows;
  }
  // An appointment book of `rows` rows in the agenda's column order.
  void WriteBook(const std::filesystem::path& file, int rows, const std::string& who) {
    paradox::TableWriter book(file, {{"Data", FieldType::Date, 4}, {"Ora", FieldType::Time, 4},
                                     {"Paziente", FieldType::Alpha, 40}});
    // Row k falls on day k/20 after 2012-01-01, at hour 8 + (k%20)/2 and minute (k%2)*30. So k=0
    // gives 08:00, k=19 gives 17:30 and k=21 gives 08:30 on 2012-01-02. No two rows share a date
    // and time.
    for (int k = 0; k < rows; ++k)
      book.Append({TDateTime(EncodeDate(2012, 1, 1).value + k / 20), EncodeTime(8 + k % 20 / 2, k % 2 * 30, 0), who});
    book.Close();
  }
  void WriteList(const std::filesystem::path& file, int rows, const std::string& prefix) {
    paradox::TableWriter list(file, {{"Terapia", FieldType::Alpha, 8}, {"Progressivo", FieldType::Short, 2},
                                     {"Descrizione", FieldType::Alpha, 60}, {"Prezzo", FieldType::Currency, 8},
                                     {"Tempo", FieldType::Alpha, 3}});
    // Codes are the prefix followed by k, so as text the smallest code is the prefix followed by
    // "0" (for example "V0" < "V1" < "V10"). The kill test relies on this for min(TERAPIA). Every
    // row has Progressivo 0, price k and time "30".
    for (int k = 0; k < rows; ++k)
      list.Append({prefix + std::to_string(k), 0, "Prestazione " + std::to_string(k), Currency::FromInteger(k), "30"});
    list.Close();
  }

  testkit::TestFolder folder_;
  std::filesystem::path program_;
};

// A real three-row book is first converted into agenda 1, and its text is kept as the baseline.
// Each table that follows must then fail with exit code 1 and the exact refusal text, and must
// leave that baseline unchanged.
TEST_F(ConversionSafetyTest, ATableThatIsNotAnAgendaIsRefusedBeforeTheAgendaIsTouchedNamingTheColumn) {
  WriteBook(Source("vera.db"), 3, "Rossi");
  ASSERT_EQ(Run({"agende", "--sorgente", Source("vera.db").string(), "--cartella-programma", program_.string()}).exitCode, 0);
  const std::string before = Agenda(1);
  ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 3);

  // Writes a one-row table into "sorgente" and returns its path. That same string is passed as
  // --sorgente and is expected word for word inside the quoted file name of the error.
  const auto write = [&](const std::string& name, const std::vector<FieldDef>& fields, const std::vector<Variant>& row) {
    paradox::TableWriter table(Source(name), fields);
    table.Append(row);
    table.Close();
    return Source(name).string();
  };
  // Each expected reason names the first column that does not fit, by its position and its written
  // name. The table with a date column only has no column 2 at all.
  const struct {
    std::string file;
    std::string says;
  } cases[] = {
      // A patient table, a folders table, a price list, an image table, a book with only a date.
      {write("pazienti.db", {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 30}}, {7, "Rossi"}),
       "la colonna 1, al posto della data degli appuntamenti, è \"Codice Cliente\", che non è una data"},
      {write("cartelle.db",
             {{"Data apertura", FieldType::Date, 4}, {"Numero Cartella", FieldType::Short, 2}},
             {EncodeDate(2012, 1, 1), 1}),
       "la colonna 2, al posto dell'ora degli appuntamenti, è \"Numero Cartella\", che non è un'ora"},
      {write("listino.db", {{"Terapia", FieldType::Alpha, 8}, {"Prezzo", FieldType::Currency, 8}},
             {"A01", Currency::FromInteger(5)}),
       "la colonna 1, al posto della data degli appuntamenti, è \"Terapia\", che non è una data"},
      {write("immagini.db", {{"Codice", FieldType::Long, 4}, {"Data", FieldType::Date, 4}}, {7, EncodeDate(2012, 1, 1)}),
       "la colonna 1, al posto della data degli appuntamenti, è \"Codice\", che non è una data"},
      {write("solodata.db", {{"Data", FieldType::Date, 4}}, {EncodeDate(2012, 1, 1)}),
       "non ha la colonna 2, al posto dell'ora degli appuntamenti"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = Run({"agende", "--sorgente", c.file, "--cartella-programma", program_.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // rfind with position 0 checks that the error stream begins with this text. The report path
    // after "Rapporto: " is left unchecked.
    EXPECT_EQ(r.err.rfind("molvera-import agende: \"" + c.file + "\" non è un'agenda:\n" + c.says +
                              "\nL'agenda non è stata modificata.\nRapporto: ",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(Agenda(1), before);
  }
}

// Killing a child process part-way is POSIX's here (the tests under Wine reach no database).
#ifndef _WIN32
// Kills the command at growing delays until one run ends by itself; after each, `check` reads
// the target. Returns how many runs were killed part-way.
int KillAtEveryMoment(const std::vector<std::string>& words, const std::filesystem::path& scratch,
                      const std::function<void(const std::string& when)>& check) {
  int killed = 0;
  // The delay grows by a quarter each round with integer division: 40, 50, 62, 77, 96 ms and so
  // on. This continues until a run ends on its own or the delay passes 20000 ms.
  for (int delayMs = 40;; delayMs = delayMs * 5 / 4) {
    std::vector<std::string> argv = {MOLVERA_IMPORT_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
    const pid_t pid = testkit::StartChild(argv, scratch / "out.txt", scratch / "err.txt");
    EXPECT_GT(pid, 0);
    if (pid <= 0) return killed;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    int status = 0;
    // If the child has ended within the delay, its own status is kept. Otherwise it is killed and
    // reaped with a blocking wait, so that it has certainly exited before `check` opens the
    // target.
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // A run that exits non-zero on its own is also counted as killed.
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!finished) ++killed;
    check((finished ? "ended by itself after " : "killed after ") + std::to_string(delayMs) + " ms");
    if (finished || delayMs > 20000) return killed;
  }
}

// Fifty old codes are converted first. After every killed or finished run of the 20000-code list,
// count, min(TERAPIA) and max(ID_COD) must match one list whole; any mix of old and new rows gives
// some other triple.
TEST_F(ConversionSafetyTest, AKillAtAnyMomentLeavesTheOldListOrTheNewOneWhole) {
  WriteList(Source("vecchio.db"), 50, "V");
  WriteList(Source("nuovo.db"), 20000, "N");
  ASSERT_EQ(Run({"prestazioni", "--sorgente", Source("vecchio.db").string(), "--cartella-programma", program_.string()})
                .exitCode,
            0);
  const auto list = [&] {
    return TargetDatabase(program_ / "database" / "config.fdb")
        .Values("select count(*), min(TERAPIA), max(ID_COD) from CODICI")[0];
  };
  const int killed = KillAtEveryMoment(
      {"prestazioni", "--sorgente", Source("nuovo.db").string(), "--cartella-programma", program_.string()},
      folder_.path(), [&](const std::string& when) {
        const auto rows = list();
        const std::string seen = rows[0].AsString() + " " + rows[1].AsString() + " " + rows[2].AsString();
        EXPECT_TRUE(seen == "50 V0 50" || seen == "20000 N0 20000") << when << ": " << seen;
      });
  // If fewer than three runs were interrupted, the conversion finished too soon for the kills to
  // have tested anything.
  EXPECT_GE(killed, 3) << "too few runs were killed part-way to prove anything";
}

TEST_F(ConversionSafetyTest, AKillAtAnyMomentLeavesTheOldAgendaOrTheNewOneWhole) {
  WriteBook(Source("vecchia.db"), 40, "Vecchio");
  WriteBook(Source("nuova.db"), 20000, "Nuovo");
  ASSERT_EQ(Run({"agende", "--sorgente", Source("vecchia.db").string(), "--cartella-programma", program_.string()})
                .exitCode,
            0);
  const int killed = KillAtEveryMoment(
      {"agende", "--sorgente", Source("nuova.db").string(), "--cartella-programma", program_.string()},
      folder_.path(), [&](const std::string& when) {
        const auto rows = TargetDatabase(program_ / "database" / "agenda.fdb", {.dialect = 3})
                              .Values("select count(*), min(PAZIENTE), max(PAZIENTE) from AGENDA1")[0];
        const std::string seen = rows[0].AsString() + " " + rows[1].AsString() + " " + rows[2].AsString();
        // min and max of PAZIENTE are equal only when every row comes from one book, and the count
        // then tells which one.
        EXPECT_TRUE(seen == "40 Vecchio Vecchio" || seen == "20000 Nuovo Nuovo") << when << ": " << seen;
      });
  EXPECT_GE(killed, 3) << "too few runs were killed part-way to prove anything";
}

#endif  // _WIN32

}  // namespace
}  // namespace molvera
