#include "tools/SampleTables.h"

#include <cassert>
#include <string>

namespace molvera::tools {
namespace {

using paradox::FieldDef;
using paradox::FieldType;

FieldDef Alpha(const char* name, int size) { return {name, FieldType::Alpha, size}; }
FieldDef Short(const char* name) { return {name, FieldType::Short, 2}; }
FieldDef Long(const char* name) { return {name, FieldType::Long, 4}; }
FieldDef Money(const char* name) { return {name, FieldType::Currency, 8}; }
FieldDef Date(const char* name) { return {name, FieldType::Date, 4}; }
FieldDef Time(const char* name) { return {name, FieldType::Time, 4}; }
FieldDef Stamp(const char* name) { return {name, FieldType::Timestamp, 8}; }
FieldDef Logical(const char* name) { return {name, FieldType::Logical, 1}; }
FieldDef Memo(const char* name, int size) { return {name, FieldType::Memo, size}; }
FieldDef Graphic(const char* name) { return {name, FieldType::Graphic, 10}; }

}  // namespace

std::vector<FieldDef> PatientFields() {
  std::vector<FieldDef> f = {
      Long("Codice Cliente"), Alpha("Cognome", 30), Alpha("Nome", 30), Alpha("Titolo", 10), Alpha("Sesso", 1),
      Date("Data nascita"), Alpha("Luogo nascita", 30), Alpha("Indirizzo", 40), Alpha("Citta", 30),
      Alpha("CAP", 5), Alpha("Provincia", 2), Alpha("CF", 16), Alpha("PIVA", 11), Alpha("Telefono", 20),
      Alpha("Telefono2", 20), Alpha("Cellulare", 20), Alpha("Fax", 20), Alpha("Email", 50),
      Alpha("Professione", 30), Alpha("CognomeF", 30), Alpha("NomeF", 30), Alpha("IndirizzoF", 40),
      Alpha("CittaF", 30), Alpha("CAPF", 5), Alpha("ProvinciaF", 2), Alpha("CFF", 16), Alpha("Cassa", 2),
      Alpha("Badge", 14), Alpha("SMS", 1), Logical("Privacy"), Date("Data inserimento"),
      Stamp("Ultima modifica"), Alpha("Medico curante", 30), Money("Saldo"), Memo("Note", 30), Graphic("Foto")};
  assert(f.size() == kPatientColumns);
  return f;
}

std::vector<FieldDef> FolderFields() {
  std::vector<FieldDef> f = {
      Long("Codice Cliente"), Short("Numero Cartella"), Date("Data apertura"), Alpha("Descrizione", 40),
      Alpha("DOTTORE", 3), Alpha("CASSA BANCA", 2), Alpha("BANCA DI GIRO", 2), Alpha("CONTO", 2),
      Money("Preventivo"), Short("Sconto"), Money("ScontoImporto"), Money("PrevTotScont"), Money("CureFatte"),
      Money("CureMaturate"), Money("Acconti"), Money("Fatturato"), Date("Data Acconto"), Money("SaldoParziale"),
      Alpha("Clin_Scad", 1), Alpha("Disattiva", 1), Alpha("Valuta", 1), Alpha("Intestazione", 60),
      Memo("Note Anamnesi", 40), Short("Anam 1"), Short("Anam 2"), Short("Anam 3"), Short("Anam 4"),
      Date("Data chiusura")};
  assert(f.size() == kFolderColumns);
  return f;
}

std::vector<FieldDef> ClinicalFields() {
  std::vector<FieldDef> f = {
      Long("Codice Cliente"), Short("Numero Cartella"), Alpha("Dente", 3), Alpha("Terapia", 8), Long("Auto"),
      Short("Progressivo"), Alpha("Descrizione", 60), Date("Data"), Money("Prezzo"), Money("PrezzoSC"),
      Short("Fatto"), Date("DataFatto"), Alpha("Stato", 1), Alpha("Convenzione", 1), Alpha("DOTTORE", 3),
      Alpha("Valuta", 1), Alpha("Superfici", 5), Alpha("Note", 60)};
  assert(f.size() == kClinicalColumns);
  return f;
}

std::vector<FieldDef> MovementFields() {
  std::vector<FieldDef> f = {
      Long("Codice Cliente"), Short("Numero Cartella"), Date("Data"), Short("Tipo"), Alpha("Descrizione", 60),
      Money("Importo"), Money("ImportoRA"), Money("ImportoIVA"), Alpha("Valuta", 1), Alpha("CONTO", 2),
      Alpha("CASSA BANCA", 2), Alpha("BANCA DI GIRO", 2), Alpha("DOTTORE", 3), Alpha("Pagato", 1),
      Alpha("InScadenza", 1), Long("Numero Fattura"), Date("Data Scadenza"), Alpha("Pagamento", 20),
      Logical("Stampato"), Alpha("Note", 60)};
  assert(f.size() == kMovementColumns);
  return f;
}

std::vector<FieldDef> ImageFields() {
  std::vector<FieldDef> f = {Long("Codice"),         Short("Cartella"), Alpha("IMMAGINE", 255),
                             Alpha("DENTE", 3),      Alpha("Descrizione", 40), Date("Data"),
                             Alpha("Tipo", 10),      Alpha("Note", 60)};
  assert(f.size() == kImageColumns);
  return f;
}

std::vector<FieldDef> PriceFields(bool withCurrencyAndKind) {
  std::vector<FieldDef> f = {Alpha("Terapia", 8), Short("Progressivo"), Alpha("Descrizione", 60),
                             Money("Prezzo"),     Alpha("Tempo", 3),    Alpha("Valuta", 1),
                             Alpha("Tipo", 2),    Alpha("Note", 30)};
  assert(f.size() == kPriceColumns);
  if (!withCurrencyAndKind) f.erase(f.begin() + kPriceCurrency, f.begin() + kPriceKind + 1);
  return f;
}

std::vector<FieldDef> AgendaFields() {
  // In the order of the agenda's own columns, which the conversion copies by position.
  std::vector<FieldDef> f = {Date("Data"),      Time("Ora"),      Alpha("Paziente", 40), Long("Codice Cliente"),
                             Alpha("Telefono", 20), Alpha("Terapia", 60), Short("Durata"), Alpha("DOTTORE", 2),
                             Short("Stato"),    Long("Colore"),   Alpha("Note", 60)};
  assert(f.size() == kAgendaColumns);
  return f;
}

}  // namespace molvera::tools
