#include "convert/ServicesList.h"

#include <exception>
#include <optional>
#include <set>

#include "convert/BusyCursor.h"
#include "convert/ConversionReport.h"
#include "import/rules/FieldRules.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera {

namespace {

constexpr const char* kRequiredColumns[] = {"Terapia", "Descrizione", "Prezzo", "Tempo"};

// The folder part of a path without its final separator, as the query's DatabaseName takes it.
std::string FolderOf(const std::string& path) {
  std::string folder = fs::ExtractFilePath(path);
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

void OpenSource(paradox::TQuery& query, const std::string& path) {
  query.Close();
  query.SQL().clear();
  query.SetDatabaseName(FolderOf(path));
  query.SQL().push_back("Select * from '" + fs::ExtractFileName(path) + "' where progressivo = 0");
  query.Open();
  // Checked before anything is dropped: a list that cannot be read must not cost the old one,
  // nor may a damaged one, read short, stand in for it.
  if (const std::string damage = query.DamageWarning(); !damage.empty()) {
    query.Close();
    throw Error(damage + ":\nl'elenco non è stato convertito (il file prestazioni " + path + " è danneggiato)");
  }
  std::string missing;
  for (const char* column : kRequiredColumns) {
    if (query.FindField(column)) continue;
    if (!missing.empty()) missing += ", ";
    missing += std::string("\"") + column + "\"";
  }
  if (!missing.empty()) {
    query.Close();
    throw Error("Nel file prestazioni " + path + " manca la colonna " + missing +
                ": l'elenco non è stato convertito");
  }
}

// The table's columns as the database describes them, upper case; empty when it does not exist.
std::set<std::string> ColumnsOf(TargetConnections& target, const std::string& table) {
  ib::TIBDataSet columns;
  columns.Database = &target.IBDatabaseConfig;
  columns.Transaction = &target.IBTransactionConfig;
  columns.SelectSQL = {"select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '" + table +
                       "'"};
  columns.Open();
  std::set<std::string> names;
  for (columns.First(); !columns.Eof(); columns.Next()) names.insert(AsciiUpper(columns.Fields(0).AsString()));
  columns.Close();
  return names;
}

// The layout the create script gives.
bool HasListLayout(const std::set<std::string>& columns) {
  return columns == std::set<std::string>{"TERAPIA", "PROGRESSIVO", "ID_COD", "DESCRIZIONE",
                                          "PREZZO",  "TEMPO",       "TIPO",   "NOTE"};
}

// Empties the table in the transaction the new rows are written in: the old list goes only when
// the new one is committed whole, whatever ends the process before.
void EmptyTable(ConversionObjects& objects, const std::string& table) {
  ib::TIBScript& script = objects.IBScript1;
  script.Transaction = &objects.target.IBTransactionConfig;
  script.Script = {"delete from " + table};
  try {
    script.ExecuteScript();
  } catch (...) {
    script.Transaction = &objects.target.IBTransactionScipt;
    throw;
  }
  script.Transaction = &objects.target.IBTransactionScipt;
}

// Drops and creates the table in one transaction of the script, so a create that fails leaves
// the old table as it was.
void RecreateTable(ConversionObjects& objects, const std::string& table) {
  TargetConnections& target = objects.target;
  ib::TIBScript& script = objects.IBScript1;
  ib::TIBTransaction& transaction = target.IBTransactionScipt;
  // On Firebird 3 a transaction that has read the table, even after a commit retaining, keeps
  // the drop failing with "object in use".
  objects.IBImpConf.Close();
  if (target.IBTransactionConfig.Active()) target.IBTransactionConfig.Commit();

  script.AutoDDL = false;
  script.Script = {"drop table " + table};
  try {
    script.ExecuteScript();
  } catch (const Error&) {
    // The table may not exist yet.
  }
  script.Script = ServicesListCreateScript(table);
  try {
    script.ExecuteScript();
    if (transaction.Active()) transaction.Commit();
  } catch (...) {
    if (transaction.Active()) transaction.Rollback();
    script.AutoDDL = true;
    throw;
  }
  script.AutoDDL = true;
}

// A source row as the report names it: its code and description.
std::string RowText(paradox::TSourceDataSet& source) {
  try {
    return source.FieldByName("Terapia").AsString() + " " + source.FieldByName("Descrizione").AsString();
  } catch (const std::exception&) {
    return "?";
  }
}

void CopyRow(ib::TIBDataSet& target, paradox::TSourceDataSet& source, int runningNumber) {
  target.Append();
  target.FieldByName("ID_COD").SetAsInteger(runningNumber);
  target.FieldByName("Progressivo").SetAsInteger(0);
  target.FieldByName("Terapia").SetAsString(source.FieldByName("Terapia").AsString());
  target.FieldByName("Descrizione").SetAsString(source.FieldByName("Descrizione").AsString());

  // "Valuta" alone decides: anything but "E" (empty included) is a price in lire.
  Currency price = source.FieldByName("Prezzo").AsCurrency();
  if (const paradox::TField* valuta = source.FindField("Valuta"); valuta && valuta->AsString() != "E")
    price = Currency::FromReal(LireToEuro(price.ToReal()));
  target.FieldByName("Prezzo").SetAsCurrency(price);

  target.FieldByName("Tempo").SetAsString(source.FieldByName("Tempo").AsString());
  std::string kind = "CO";
  if (const paradox::TField* tipo = source.FindField("Tipo")) kind = tipo->AsString();
  if (kind.empty()) kind = "CO";
  target.FieldByName("Tipo").SetAsString(kind);
  target.Post();
}

}  // namespace

std::string ServicesListCaption(int listIndex) {
  return listIndex == 0 ? "File Prestazioni 1" : listIndex == 1 ? "File Prestazioni 2" : "File Prestazioni 3 (Ortodonzia)";
}

std::string ServicesListTable(int listIndex) {
  if (listIndex == 0) return "CODICI";
  if (listIndex == 1) return "CODICI2";
  return "CODICI_ORTO";
}

ServicesListOperation ServicesListOperationAt(int operationIndex) {
  return operationIndex == 0 ? ServicesListOperation::Replace : ServicesListOperation::Add;
}

std::vector<std::string> ServicesListCreateScript(const std::string& table) {
  return {
      "CREATE TABLE " + table,
      "  (TERAPIA\tVARCHAR(8) NOT NULL,",
      "  PROGRESSIVO\tSMALLINT DEFAULT 0 NOT NULL,",
      "  ID_COD\tINTEGER NOT NULL,",
      "  DESCRIZIONE\tVARCHAR(60),",
      "  PREZZO\tVALUTA,",
      "  TEMPO\tVARCHAR(3),",
      "  TIPO\tTIPOSPEC,",
      "  NOTE\tVARCHAR(30),",
      " PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD));",
  };
}

ServicesListResult ConvertServicesList(ConversionObjects& objects, const std::string& path, int listIndex,
                                       ServicesListOperation operation) {
  ServicesListResult result;
  result.table = ServicesListTable(listIndex);
  TargetConnections& target = objects.target;

  objects.IBScript1.Database = &target.IBDatabaseConfig;
  objects.IBScript1.Transaction = &target.IBTransactionScipt;
  if (!target.IBTransactionScipt.Active()) target.IBTransactionScipt.StartTransaction();

  paradox::TQuery& source = objects.TableCod;
  OpenSource(source, path);
  ConversionReport report(ReportFolder(), "prestazioni", "Rapporto di conversione dell'elenco prestazioni",
                          path, ServicesListCaption(listIndex) + " (" +
                                    (operation == ServicesListOperation::Replace ? "sostituito" : "aggiunte in coda") + ")");
  result.report = report.Path();
  const bool replace = operation == ServicesListOperation::Replace;
  // A table of the list's own layout is emptied with the new rows' transaction; any other (or
  // none) is made again first.
  const bool emptyInPlace = replace && HasListLayout(ColumnsOf(target, result.table));
  if (replace && !emptyInPlace) RecreateTable(objects, result.table);
  if (!target.IBTransactionConfig.Active()) target.IBTransactionConfig.StartTransaction();
  if (emptyInPlace) EmptyTable(objects, result.table);

  TIBDatasetSQLDump& list = objects.IBImpConf;
  list.Close();
  list.TableName = result.table;
  list.KeyField = "terapia;progressivo;ID_COD";
  list.CreateSelect = true;
  list.DumpSql();
  list.Open();

  // Replacing numbers the rows from 1, adding from 0: the practice program does so.
  int runningNumber = replace ? 1 : 0;
  // Adding, rows posted before an error stay; replacing, the old list stays whole instead.
  auto finish = [&](bool failed) {
    if (target.IBTransactionConfig.Active()) {
      if (failed && replace) target.IBTransactionConfig.Rollback();
      else target.IBTransactionConfig.CommitRetaining();
    }
    list.Close();
  };
  int row = 0;
  try {
    for (source.First(); !source.Eof(); source.Next()) {
      ++row;
      try {
        CopyRow(list, source, runningNumber);
      } catch (const std::exception& e) {
        report.RowRefused(row, RowText(source), e.what());
        throw Error("La riga " + std::to_string(row) + " (" + RowText(source) + ") del file prestazioni " + path +
                    " non si può scrivere: " + e.what() +
                    (replace ? "\nL'elenco non è stato modificato." : "\nLe righe precedenti sono state aggiunte."));
      }
      ++runningNumber;
      ++result.rows;
    }
  } catch (const std::exception& e) {
    try {
      finish(true);
    } catch (const std::exception&) {
      // The row's own error is the one to report.
    }
    report.Finish(std::string("Conversione interrotta: ") + e.what());
    throw Error(std::string(e.what()) + "\nRapporto: " + fs::FromHostPath(result.report));
  }
  finish(false);
  report.Finish("Conversione eseguita: " + std::to_string(result.rows) + " prestazioni convertite");
  result.reportProblem = report.Problem();
  return result;
}

void ActionCodConvExecute(ConversionObjects& objects, const std::vector<CheckListEntry>& ListBoxCod,
                          int ComboBoxCod, int ComboBoxOpCod, Dialogs& dialogs) {
  const std::optional<std::string> entry = FirstChecked(ListBoxCod);
  if (!entry) {
    dialogs.Message(kNothingChecked, kCheckOne);
    return;
  }
  if (!dialogs.Confirm(Dialogs::Confirmation{"Desideri avviare la conversione dell'elenco prestazioni",
                                             ChosenEntryDetail(ListBoxCod), "", false}))
    return;
  std::optional<std::string> failure;
  {
    BusyCursor busy(dialogs);
    try {
      const ServicesListResult result =
          ConvertServicesList(objects, *entry, ComboBoxCod, ServicesListOperationAt(ComboBoxOpCod));
      std::string detail = std::to_string(result.rows) + " prestazioni convertite in " +
                           ServicesListCaption(ComboBoxCod) + "\nRapporto: " + fs::FromHostPath(result.report);
      if (!result.reportProblem.empty()) detail += "\nAttenzione: " + result.reportProblem;
      dialogs.Message("Conversione terminata con successo", detail);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (failure) dialogs.Error(*failure);
}

}  // namespace molvera
