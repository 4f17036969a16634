#include "convert/Agenda.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "access/paradox/Table.h"
#include "convert/BusyCursor.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace molvera {

namespace {

// The reason, then the server's or engine's own words, then what it means for the agenda, each
// on its own line.
std::string GaveUp(const std::string& reason, const std::string& cause) {
  return reason + ":\n" + cause + "\nL'agenda non è stata modificata.";
}

// A source row as the report names it: its first three values (date, time, patient in an agenda).
std::string RowText(paradox::TSourceDataSet& source) {
  std::string text;
  for (std::size_t i = 0; i < std::min<std::size_t>(3, source.FieldCount()); ++i) {
    std::string value;
    try {
      value = source.Fields(i).AsString();
    } catch (const std::exception&) {
      value = "?";
    }
    text += (i > 0 ? " " : "") + value;
  }
  return text;
}

// Copies the source rows by column position. A column that cannot take its value stays empty;
// a row the server refuses is dropped. Both are named in the report.
void CopyRows(paradox::TSourceDataSet& source, ib::TIBDataSet& target, AgendaResult& result, ConversionReport& report) {
  const std::size_t columns = std::min<std::size_t>(source.FieldCount(), static_cast<std::size_t>(target.FieldCount()));
  int row = 0;
  for (source.First(); !source.Eof(); source.Next()) {
    ++row;
    try {
      target.Append();
      for (std::size_t i = 0; i < columns; ++i) {
        try {
          target.Fields(static_cast<int>(i)).SetValue(source.Fields(i).AsVariant());
        } catch (const std::exception& e) {
          report.ValueLeftEmpty(row, RowText(source), target.Fields(static_cast<int>(i)).FieldName(), e.what());
        }
      }
      target.Post();
      ++result.copied;
    } catch (const std::exception& e) {
      target.Cancel();
      ++result.rejected;
      report.RowRefused(row, RowText(source), e.what());
    }
  }
}

bool IsDate(DataType type) { return type == DataType::Date || type == DataType::DateTime; }
bool IsTime(DataType type) { return type == DataType::Time || type == DataType::DateTime; }

// The agenda's key is the date and the time of each appointment: a table whose columns at their
// places are not a date and a time is no agenda (a patient table, a price list), and copying it
// by position would fill the agenda with garbage. Checked before anything is deleted.
void CheckKeyColumns(paradox::TSourceDataSet& source, ib::TIBDataSet& agenda, const std::string& entry) {
  const struct {
    const char* column;
    const char* meaning;
    const char* kind;
    bool (*fits)(DataType);
  } keys[] = {{"DATA", "della data degli appuntamenti", "una data", IsDate},
              {"ORA", "dell'ora degli appuntamenti", "un'ora", IsTime}};
  for (const auto& key : keys) {
    for (int i = 0; i < agenda.FieldCount(); ++i) {
      if (!SameText(agenda.Fields(i).FieldName(), key.column)) continue;
      const std::string place = "la colonna " + std::to_string(i + 1) + ", al posto " + key.meaning;
      const std::string refused = "\"" + entry + "\" non è un'agenda";
      if (static_cast<std::size_t>(i) >= source.FieldCount()) throw Error(GaveUp(refused, "non ha " + place));
      const paradox::TField& field = source.Fields(static_cast<std::size_t>(i));
      if (!key.fits(field.DataType()))
        throw Error(GaveUp(refused, place + ", è \"" + field.FieldName() + "\", che non è " + key.kind));
    }
  }
}

void OpenAgenda(TIBDatasetSQLDump& agenda, const std::string& table, const std::string& where) {
  agenda.Close();
  agenda.TableName = table;
  agenda.KeyField = "DATA;ORA";
  agenda.CreateSelect = true;
  try {
    agenda.DumpSql();
    agenda.Open();
  } catch (const std::exception& e) {
    throw Error(GaveUp("Impossibile aprire " + where, e.what()));
  }
}

}  // namespace

std::string AgendaTable(int agendaIndex) { return "AGENDA" + std::to_string(agendaIndex + 1); }

std::string AgendaCaption(int agendaIndex) { return "Agenda " + std::to_string(agendaIndex + 1); }

std::string AgendaSourceFolder(const std::string& entry, const std::string& sourceFolder) {
  std::string folder = fs::ExtractFilePath(entry);
  if (folder.empty()) return sourceFolder + "\\agenda";
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

std::string AgendaResultDetail(const AgendaResult& result) {
  return "Righe copiate: " + std::to_string(result.copied) + ", righe scartate: " + std::to_string(result.rejected);
}

namespace {

void CopyAgenda(ConversionObjects& objects, const std::string& entry, int agendaIndex, const std::string& sourceFolder,
                AgendaResult& result, ConversionReport& report) {
  const std::string where = AgendaCaption(agendaIndex);

  paradox::TTable source;
  source.SetDatabaseName(AgendaSourceFolder(entry, sourceFolder));
  source.SetTableName(fs::ExtractFileName(entry));
  try {
    source.Open();
  } catch (const std::exception& e) {
    throw Error(GaveUp("Impossibile leggere l'agenda \"" + entry + "\"", e.what()));
  }
  // A damaged book would read short: emptying the agenda for it would lose appointments.
  if (const std::string damage = source.DamageWarning(); !damage.empty())
    throw Error(GaveUp("L'agenda \"" + entry + "\" è danneggiata", damage));

  TargetConnections& target = objects.target;
  ib::TIBDatabase& database = target.IBDatabaseAg;
  ib::TIBTransaction& transaction = target.IBTransactionAg;
  TIBDatasetSQLDump& agenda = objects.IBAg;
  database.Open();
  try {
    if (!transaction.Active()) transaction.StartTransaction();
    OpenAgenda(agenda, result.table, where);
    CheckKeyColumns(source, agenda, entry);
    agenda.Close();
    // The deletion runs in the copy's transaction: the old appointments go only with the new,
    // whatever ends the process (a kill leaves a transaction that was never committed).
    ib::TIBScript& script = objects.IBScript1;
    script.Database = &database;
    script.Transaction = &transaction;
    script.Script = {"DELETE FROM " + result.table};
    try {
      script.ExecuteScript();
    } catch (const std::exception& e) {
      throw Error(GaveUp("Impossibile svuotare " + where, e.what()));
    }

    OpenAgenda(agenda, result.table, where);

    try {
      CopyRows(source, agenda, result, report);
    } catch (const std::exception& e) {
      throw Error(GaveUp("La copia su " + where + " si è interrotta", e.what()));
    }
    // Not one row fitted: a wrong file (a patient table, a price list), not an agenda. Emptying
    // the agenda for it would lose the appointments it held.
    if (result.copied == 0 && result.rejected > 0) {
      throw Error(GaveUp("Nessuna delle " + std::to_string(result.rejected) + " righe di \"" + entry +
                             "\" entra nelle colonne di " + where,
                         "il file non sembra un'agenda"));
    }
    try {
      agenda.Close();
      transaction.Commit();
    } catch (const std::exception& e) {
      throw Error(GaveUp("La copia su " + where + " non è stata confermata", e.what()));
    }
  } catch (...) {
    agenda.Close();
    try {
      if (transaction.Active()) transaction.Rollback();
      database.Close();
    } catch (const std::exception&) {
      // The reason already on its way matters more.
    }
    throw;
  }
  database.Close();
}

}  // namespace

AgendaResult ConvertAgenda(ConversionObjects& objects, const std::string& entry, int agendaIndex,
                           const std::string& sourceFolder) {
  AgendaResult result;
  result.table = AgendaTable(agendaIndex);
  ConversionReport report(ReportFolder(), "agenda", "Rapporto di conversione dell'agenda",
                          AgendaSourceFolder(entry, sourceFolder) + " " + fs::ExtractFileName(entry),
                          AgendaCaption(agendaIndex));
  result.report = report.Path();
  try {
    CopyAgenda(objects, entry, agendaIndex, sourceFolder, result, report);
  } catch (const std::exception& e) {
    report.Finish(std::string("Conversione non eseguita, l'agenda resta com'era: ") + e.what());
    throw Error(std::string(e.what()) + "\nRapporto: " + fs::FromHostPath(result.report));
  }
  report.Finish("Conversione eseguita: " + AgendaResultDetail(result));
  result.reportProblem = report.Problem();
  return result;
}

void ActionAgConvertExecute(ConversionObjects& objects, const std::vector<CheckListEntry>& CheckListBoxAg,
                            int ComboBoxAg, const std::string& sourceFolder, Dialogs& dialogs,
                            const std::function<void()>& processMessages) {
  const std::optional<std::string> entry = FirstChecked(CheckListBoxAg);
  if (!entry) {
    dialogs.Message(kNothingChecked, kCheckOne);
    return;
  }
  if (!dialogs.Confirm(Dialogs::Confirmation{"Desideri avviare la conversione delle agende",
                                             ChosenEntryDetail(CheckListBoxAg), "", false}))
    return;
  std::optional<std::string> failure;
  {
    BusyCursor busy(dialogs);
    std::string detail;
    try {
      if (processMessages) processMessages();
      const AgendaResult result = ConvertAgenda(objects, *entry, ComboBoxAg, sourceFolder);
      detail = AgendaResultDetail(result) + "\nRapporto: " + fs::FromHostPath(result.report);
      if (!result.reportProblem.empty()) detail += "\nAttenzione: " + result.reportProblem;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) dialogs.Message("Conversione file su " + AgendaCaption(ComboBoxAg) + " terminata", detail);
  }
  if (failure) dialogs.Error(*failure);
}

}  // namespace molvera
