#pragma once
// The agenda conversion ("Agende"): one source appointment book (a Paradox table) copied row by
// row into AGENDA1, AGENDA2 or AGENDA3 of the agenda database, after emptying it. Columns go by
// position: the i-th source column into the i-th target column, names and types not compared;
// extra source columns are ignored, missing ones leave the target's empty.
//
// The emptying and the copy are one transaction: when the conversion gives up (source that
// cannot be read, target table missing, deletion refused, an error that stops the copy) or the
// process is killed, it is rolled back and the old agenda stays. A value a column cannot take leaves that column empty;
// a row the server refuses (a second appointment at the same DATA and ORA) is left out and the
// copy goes on.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/ConversionObjects.h"
#include "convert/ConversionReport.h"
#include "platform/Dialogs.h"

namespace molvera {

// "AGENDA" followed by agendaIndex + 1 (ComboBoxAg 0, 1, 2).
std::string AgendaTable(int agendaIndex);
// The text of the ComboBoxAg entry: "Agenda 1", "Agenda 2", "Agenda 3".
std::string AgendaCaption(int agendaIndex);

// Where an entry of CheckListBoxAg is read: its own folder, or without one the source
// installation folder followed by "\agenda".
std::string AgendaSourceFolder(const std::string& entry, const std::string& sourceFolder);

struct AgendaResult {
  std::string table;  // the target table
  int copied = 0;     // rows written
  int rejected = 0;   // rows the server refused
  std::filesystem::path report;  // names every row refused and every value left empty
  std::string reportProblem;     // empty while the report holds every line
};

// Empties the agenda of `agendaIndex` and copies the table named by `entry` into it, writing a
// report (ConversionReport.h) into the program folder's "report". Refuses, before anything is
// deleted, a table whose columns at the places of the agenda's date and time (DATA, ORA) are
// not a date and a time, naming the column. Raises Error saying why when it gives up (with the
// report's path), with the agenda as it was. IBDatabaseAg must have been
// pointed at the agenda database (OpenTargetConfiguration); it is connected here and left
// disconnected.
AgendaResult ConvertAgenda(ConversionObjects& objects, const std::string& entry, int agendaIndex,
                           const std::string& sourceFolder);

// The action "Avvia l'importazione" of the agenda tab: with no entry of CheckListBoxAg checked
// it says "Nessun file selezionato" and converts nothing. Otherwise it asks "Desideri avviare la
// conversione delle agende", naming in the detail the entry to convert (the first checked: one
// at a time), then with the hourglass on lets the window process its pending messages once
// (`processMessages`, may be empty) and converts it. It ends with "Conversione file su Agenda N
// terminata" with the rows copied and rejected and the report as detail; a conversion that gave
// up shows its reason in the error box instead.
void ActionAgConvertExecute(ConversionObjects& objects, const std::vector<CheckListEntry>& CheckListBoxAg,
                            int ComboBoxAg, const std::string& sourceFolder, Dialogs& dialogs,
                            const std::function<void()>& processMessages = {});

// The detail of the closing message: "Righe copiate: N, righe scartate: M".
std::string AgendaResultDetail(const AgendaResult& result);

}  // namespace molvera
