#include "convert/Agenda.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "access/paradox/Table.h"
#include "convert/BusyCursor.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera {

namespace {

// The reason, then the server's or engine's own words, then what it means for the agenda, each
// on its own line.
std::string GaveUp(const std::string& reason, const std::string& cause) {
  return reason + ":\n" + cause + "\nL'agenda non \xC3\xA8 stata modificata.";
}

// Copies the source rows by column position. A column that cannot take its value stays empty;
// a row the server refuses is dropped.
void CopyRows(paradox::TSourceDataSet& source, ib::TIBDataSet& target, AgendaResult& result) {
  const std::size_t columns = std::min<std::size_t>(source.FieldCount(), static_cast<std::size_t>(target.FieldCount()));
  for (source.First(); !source.Eof(); source.Next()) {
    try {
      target.Append();
      for (std::size_t i = 0; i < columns; ++i) {
        try {
          target.Fields(static_cast<int>(i)).SetValue(source.Fields(i).AsVariant());
        } catch (const std::exception&) {
          // The column stays empty.
        }
      }
      target.Post();
      ++result.copied;
    } catch (const std::exception&) {
      target.Cancel();
      ++result.rejected;
    }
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

AgendaResult ConvertAgenda(ConversionObjects& objects, const std::string& entry, int agendaIndex,
                           const std::string& sourceFolder) {
  AgendaResult result;
  result.table = AgendaTable(agendaIndex);
  const std::string where = result.table + " (" + AgendaCaption(agendaIndex) + ")";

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
    throw Error(GaveUp("L'agenda \"" + entry + "\" \xC3\xA8 danneggiata", damage));

  TargetConnections& target = objects.target;
  ib::TIBDatabase& database = target.IBDatabaseAg;
  ib::TIBTransaction& transaction = target.IBTransactionAg;
  TIBDatasetSQLDump& agenda = objects.IBAg;
  database.Open();
  try {
    if (!transaction.Active()) transaction.StartTransaction();
    // The deletion runs in the copy's transaction: the old appointments go only with the new.
    ib::TIBScript& script = objects.IBScript1;
    script.Database = &database;
    script.Transaction = &transaction;
    script.Script = {"DELETE FROM " + result.table};
    try {
      script.ExecuteScript();
    } catch (const std::exception& e) {
      throw Error(GaveUp("Impossibile svuotare la tabella " + where, e.what()));
    }

    agenda.Close();
    agenda.TableName = result.table;
    agenda.KeyField = "DATA;ORA";
    agenda.CreateSelect = true;
    try {
      agenda.DumpSql();
      agenda.Open();
    } catch (const std::exception& e) {
      throw Error(GaveUp("Impossibile aprire la tabella " + where, e.what()));
    }

    try {
      CopyRows(source, agenda, result);
    } catch (const std::exception& e) {
      throw Error(GaveUp("La copia su " + where + " si \xC3\xA8 interrotta", e.what()));
    }
    // Not one row fitted: a wrong file (a patient table, a price list), not an agenda. Emptying
    // the agenda for it would lose the appointments it held.
    if (result.copied == 0 && result.rejected > 0) {
      throw Error(GaveUp("Nessuna delle " + std::to_string(result.rejected) + " righe di \"" + entry +
                             "\" entra nelle colonne della tabella " + where,
                         "il file non sembra un'agenda"));
    }
    try {
      agenda.Close();
      transaction.Commit();
    } catch (const std::exception& e) {
      throw Error(GaveUp("La copia su " + where + " non \xC3\xA8 stata confermata", e.what()));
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
  return result;
}

void ActionAgConvertExecute(ConversionObjects& objects, const std::vector<CheckListEntry>& CheckListBoxAg,
                            int ComboBoxAg, const std::string& sourceFolder, Dialogs& dialogs,
                            const std::function<void()>& processMessages) {
  if (!dialogs.Confirm("Desideri avviare la conversione delle agende")) return;
  std::optional<std::string> failure;
  {
    BusyCursor busy(dialogs);
    std::string detail;
    try {
      if (processMessages) processMessages();
      if (const auto entry = FirstChecked(CheckListBoxAg))
        detail = AgendaResultDetail(ConvertAgenda(objects, *entry, ComboBoxAg, sourceFolder));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) dialogs.Message("Conversione file su " + AgendaCaption(ComboBoxAg) + " terminata", detail);
  }
  if (failure) dialogs.Error(*failure);
}

}  // namespace molvera
