#include "convert/ServicesList.h"

#include <exception>
#include <optional>

#include "convert/BusyCursor.h"
#include "import/rules/FieldRules.h"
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
    throw Error(damage + ":\nl'elenco non \xC3\xA8 stato convertito (il file prestazioni " + path + " \xC3\xA8 danneggiato)");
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
                ": l'elenco non \xC3\xA8 stato convertito");
  }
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
  if (operation == ServicesListOperation::Replace) RecreateTable(objects, result.table);

  TIBDatasetSQLDump& list = objects.IBImpConf;
  list.Close();
  list.TableName = result.table;
  list.KeyField = "terapia;progressivo;ID_COD";
  list.CreateSelect = true;
  list.DumpSql();
  list.Open();

  // Replacing numbers the rows from 1, adding from 0: the practice program does so.
  int runningNumber = operation == ServicesListOperation::Replace ? 1 : 0;
  // Rows posted before an error stay.
  auto finish = [&] {
    if (target.IBTransactionConfig.Active()) target.IBTransactionConfig.CommitRetaining();
    list.Close();
  };
  try {
    for (source.First(); !source.Eof(); source.Next()) {
      CopyRow(list, source, runningNumber);
      ++runningNumber;
      ++result.rows;
    }
  } catch (...) {
    try {
      finish();
    } catch (const std::exception&) {
      // The row's own error is the one to report.
    }
    throw;
  }
  finish();
  return result;
}

void ActionCodConvExecute(ConversionObjects& objects, const std::vector<CheckListEntry>& ListBoxCod,
                          int ComboBoxCod, int ComboBoxOpCod, Dialogs& dialogs) {
  if (!dialogs.Confirm("Desideri avviare la conversione dell'elenco prestazioni")) return;
  std::optional<std::string> failure;
  {
    BusyCursor busy(dialogs);
    try {
      if (const auto entry = FirstChecked(ListBoxCod))
        ConvertServicesList(objects, *entry, ComboBoxCod, ServicesListOperationAt(ComboBoxOpCod));
      dialogs.Message("Conversione terminata con successo", "");
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (failure) dialogs.Error(*failure);
}

}  // namespace molvera
