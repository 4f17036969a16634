#pragma once
// The services-list conversion ("Elenco prestazioni"): one source price list (a Paradox table
// with the columns "Terapia", "Descrizione", "Prezzo", "Tempo" and optionally "Valuta", "Tipo")
// into one of the configuration database's price-list tables CODICI, CODICI2, CODICI_ORTO,
// replacing the table or adding to it. Only rows with progressivo 0 are read.
//
// Replacing checks the source first, then empties the table in the transaction that writes the
// new rows, so the old list goes only with the new one whole, whatever ends the conversion (an
// error, a kill); a table of another layout, or none, is dropped and created first. A row that
// fails (a key already there when adding) ends the conversion: replacing, with the old list as
// it was; adding, with the rows before it kept. Every conversion writes a report
// (ConversionReport.h) naming the row refused and why.

#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConversionObjects.h"
#include "platform/Dialogs.h"

namespace molvera {

enum class ServicesListOperation { Replace, Add };  // "Sostituisci", "Aggiungi"

// "CODICI" for 0, "CODICI2" for 1, "CODICI_ORTO" for any other index (ComboBoxCod).
std::string ServicesListTable(int listIndex);
// ComboBoxOpCod: 0 replaces, anything else adds.
ServicesListOperation ServicesListOperationAt(int operationIndex);

// The lines of the create script of a price-list table, a tab between each name and its type.
std::vector<std::string> ServicesListCreateScript(const std::string& table);

struct ServicesListResult {
  std::string table;  // the target table
  int rows = 0;       // rows written
  std::filesystem::path report;
  std::string reportProblem;  // empty while the report holds every line
};

// The list as the user knows it: "File Prestazioni 1", "File Prestazioni 2", "File Prestazioni
// 3 (Ortodonzia)".
std::string ServicesListCaption(int listIndex);

// Converts the price list at `path` (a Windows or host path to a .db file) into the table of
// `listIndex`. Raises Error (the engine's or server's text, or a missing source column) when it
// cannot; IBDatabaseConfig must be connected (OpenTargetConfiguration).
ServicesListResult ConvertServicesList(ConversionObjects& objects, const std::string& path, int listIndex,
                                       ServicesListOperation operation);

// The action "Avvia l'importazione" of the services tab: with no entry of ListBoxCod checked it
// says "Nessun file selezionato" and converts nothing. Otherwise it asks "Desideri avviare la
// conversione dell'elenco prestazioni", naming in the detail the entry to convert (the first
// checked: one at a time), converts it with the hourglass on, and shows "Conversione terminata
// con successo" with the rows and the report. An error goes to the error box with its text, and
// the success message is then not shown.
void ActionCodConvExecute(ConversionObjects& objects, const std::vector<CheckListEntry>& ListBoxCod,
                          int ComboBoxCod, int ComboBoxOpCod, Dialogs& dialogs);

}  // namespace molvera
