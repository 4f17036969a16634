/*
 * Builds, from source rows, the row each archive table should hold after the import: one
 * ExpectedRow slot per target column, left unset where no rule puts anything. Each Expect function
 * starts from an empty row, copies source values into the columns TargetColumns maps them to, then
 * overrides or fills columns by the import's rules; later rules read earlier results back through
 * Get, so the order of the Set calls matters. A slot is a plain value or a marked kind (picture,
 * badge, any day) for the comparison to treat differently, and carries the source value's
 * unreadable text when it came from one.
 */
#include "import/audit/TransferRules.h"

#include <exception>

#include "import/audit/Money.h"
#include "import/audit/Pictures.h"
#include "platform/Text.h"

namespace molvera::audit {
namespace {

// Image columns are matched by their source name with spaces as underscores, e.g. "Numero
// Cartella" gives "Numero_Cartella".
std::string Mapped(const std::string& name) {
  std::string mapped = name;
  for (char& c : mapped)
    if (c == ' ') c = '_';
  return mapped;
}

bool IsLogical(const SourceValue& v) { return v.type == DataType::Boolean; }
bool IsMoney(const SourceValue& v) { return v.type == DataType::Float || v.type == DataType::Currency; }

bool IsCodeColumn(const std::string& target) {
  return SameText(target, "CASSA_BANCA") || SameText(target, "BANCA_DI_GIRO") || SameText(target, "CONTO") ||
         SameText(target, "DOTTORE");
}

bool IsPatientCode(const std::string& target) { return SameText(target, "CODICE_CLIENTE"); }

Expected Value(Variant value) {
  Expected e;
  e.value = std::move(value);
  return e;
}

// What the rules read back from a row being built.
Variant Get(const ExpectedRow& row, const TargetColumns& columns, const char* column) {
  // Only plain values are read: a missing column, an unset slot or a marked kind (picture, badge,
  // any day) all read as null.
  const std::size_t i = columns.Find(column);
  if (i == std::string::npos || !row[i] || row[i]->kind != Expected::Kind::Value) return Variant();
  return row[i]->value;
}

void Set(ExpectedRow& row, const TargetColumns& columns, const std::string& column, Expected e) {
  const std::size_t i = columns.Find(column);
  // A column the target table lacks is skipped, so a rule for it has no effect.
  if (i != std::string::npos) row[i] = std::move(e);
}

void Set(ExpectedRow& row, const TargetColumns& columns, const std::string& column, Variant value) {
  Set(row, columns, column, Value(std::move(value)));
}

// "5" -> "05", "12" stays, "123" -> "01", "" -> "0".
std::string Padded(const std::string& text) {
  // Measured in characters, not bytes, so accented text pads like plain text.
  if (Utf8Length(text) == 2) return text;
  return "0" + Utf8Prefix(text, 1);
}

// A logical value arrives as 1 or 0; a null is not set, so 0.
Variant OneOrZero(const SourceValue& v) {
  try {
    // A value that cannot be read as a boolean gives 0.
    return Variant(std::int64_t{!v.value.IsNull() && v.value.AsBoolean() ? 1 : 0});
  } catch (const std::exception&) {
    return Variant(std::int64_t{0});
  }
}

// The money rule: a null stays null; Q-Desk converts every row not marked "E" in its "Valuta";
// the other programs convert when the user asked for euro.
Variant Money(const SourceValue& v, const SourceRow& row, const ImportOptions& options) {
  if (v.value.IsNull()) return v.value;
  bool convert = options.convertLire;
  // Under that profile the row's Valuta decides and the user's option is ignored: "E" keeps the
  // amount, any other text or a null converts it.
  if (options.profile == kQDesk2001) convert = row.Text("Valuta") != "E" || row.Value("Valuta").IsNull();
  if (!convert) return v.value;
  return Variant(EuroOfLire(v.value.AsReal()));
}

Expected FromSource(const SourceValue& v, Variant value) {
  Expected e = Value(std::move(value));
  // The reader's message travels with the slot even though the expected value is then null.
  e.unreadable = v.unreadable;
  return e;
}

ExpectedRow Empty(const TargetColumns& columns) { return ExpectedRow(columns.size()); }

// The copy of the Cartelle and Clinica rows: the patient's code aside, logical values as 1/0,
// money by the money rule, "Fatto" as 1 or 0, every other value as it is; the four code columns
// padded to two characters (a null one arrives as "0").
void CopyRow(const SourceRow& row, const ImportOptions& options, const TargetColumns& columns, ExpectedRow& out) {
  for (std::size_t k = 0; k < row.values.size(); ++k) {
    const SourceValue& v = row.values[k];
    // Matched by the source column's name together with its position k.
    const std::size_t i = columns.FindSource(v.column, k);
    // The patient's code column is never expected from the source row.
    if (i == std::string::npos || IsPatientCode(columns[i].name)) continue;
    Variant value;
    if (!v.unreadable.empty()) value = Variant();
    else if (IsLogical(v)) value = OneOrZero(v);
    else if (IsMoney(v)) value = Money(v, row, options);
    else if (v.column == "Fatto") {
      try {
        value = Variant(std::int64_t{!v.value.IsNull() && v.value.AsInteger() == 1 ? 1 : 0});
      } catch (const std::exception&) {
        value = Variant(std::int64_t{0});
      }
    } else value = v.value;
    out[i] = FromSource(v, value);
    // Code columns are overwritten after the generic conversion, from the raw value as text: 7
    // gives "07", and a text that cannot be had gives "0" through Padded of "".
    if (IsCodeColumn(columns[i].name)) {
      std::string text;
      try {
        text = v.value.AsString();
      } catch (const std::exception&) {
      }
      out[i] = FromSource(v, Variant(Padded(text)));
    }
  }
}

// Reverses code points rather than bytes, so multi-byte letters stay whole.
std::string Reversed(std::u32string text) { return EncodeUtf8(std::u32string(text.rbegin(), text.rend())); }

// The letters a new badge code starts with: the first three of the surname and up to six in all
// with the name's (or "000"), reversed, trimmed, "'" as "_", in upper case.
std::string BadgeLetters(const std::string& surname, const std::string& name) {
  // E.g. surname "Abc", name "Def": "AbcDef", reversed "feDcbA", upper "FEDCBA"; surname "Bo" with
  // no name: "Bo000" gives "000OB".
  std::u32string text = DecodeUtf8(surname).substr(0, 3);
  const std::u32string first = DecodeUtf8(name);
  if (first.empty()) text += U"000";
  for (std::size_t i = 0; text.size() < 6 && i < first.size(); ++i) text.push_back(first[i]);
  // Trimmed after reversing, so surrounding spaces are cut wherever the reversal put them.
  std::u32string letters = Trim(DecodeUtf8(Reversed(text)));
  for (char32_t& c : letters) {
    if (c == U'\'') c = U'_';
    c = WindowsUpper(c);
  }
  return EncodeUtf8(letters);
}

}  // namespace

std::string TextOf(const ExpectedRow& row, const TargetColumns& columns, const char* column) {
  try {
    // A value that cannot be turned into text reads as "".
    return Get(row, columns, column).AsString();
  } catch (const std::exception&) {
    return {};
  }
}

ExpectedRow ExpectPatient(const SourceRow& patient, const SourceRow* firstFolder, const TargetColumns& columns) {
  ExpectedRow row = Empty(columns);
  for (std::size_t k = 0; k < patient.values.size(); ++k) {
    const SourceValue& v = patient.values[k];
    const std::size_t i = columns.FindSource(v.column, k);
    if (i == std::string::npos || IsPatientCode(columns[i].name)) continue;
    if (v.column == "Foto") {
      // A bitmap arrives as JPEG, another picture as it is, anything else not at all.
      if (!v.unreadable.empty() || v.value.IsNull()) {
        row[i] = FromSource(v, Variant());
        continue;
      }
      const Bytes data = v.value.AsBytes();
      const PictureFormat format = FormatOf(data);
      // Bytes of no known picture format are expected as a plain null, with no unreadable text.
      if (format == PictureFormat::None) {
        row[i] = Value(Variant());
        continue;
      }
      Expected e;
      e.kind = Expected::Kind::Picture;
      // The comparison is told to compare a bitmap by its JPEG form and any other format byte for
      // byte.
      e.pictureRule = format == PictureFormat::Bitmap ? Expected::PictureRule::AsJpeg : Expected::PictureRule::Unchanged;
      e.pictureBytes = data;
      row[i] = std::move(e);
      continue;
    }
    row[i] = FromSource(v, IsLogical(v) ? OneOrZero(v) : v.value);
  }
  // Fixed values overwrite whatever was copied; CASSA and SMS only fill a column the source left
  // empty or null.
  Set(row, columns, "CLI_FOR", Variant(std::int64_t{0}));
  if (TextOf(row, columns, "CASSA").empty()) Set(row, columns, "CASSA", Variant("00"));
  Set(row, columns, "INCURA", Variant("0"));
  // Only an empty badge gets generated letters, marked Badge because they are what the new code
  // starts with, not the whole value.
  if (TextOf(row, columns, "BADGE").empty()) {
    Expected badge;
    badge.kind = Expected::Kind::Badge;
    // Reads the Cognome and Nome already copied into this row, so those columns must be mapped for
    // the letters to come from them.
    badge.value = Variant(BadgeLetters(TextOf(row, columns, "Cognome"), TextOf(row, columns, "Nome")));
    Set(row, columns, "BADGE", std::move(badge));
  }
  if (Get(row, columns, "SMS").IsNull()) Set(row, columns, "SMS", Variant("0"));
  // OLDCOD keeps the source's patient code, taken unconverted from the source row.
  Set(row, columns, "OLDCOD", patient.Value("Codice Cliente"));
  // INTRO_DATE comes only from a first folder with a non-null opening date; otherwise the slot
  // stays as copied.
  if (firstFolder && !firstFolder->Value("Data apertura").IsNull())
    Set(row, columns, "INTRO_DATE", firstFolder->Value("Data apertura"));
  return row;
}

std::optional<ExpectedRow> ExpectAnamnesis(const SourceRow* firstFolder, const TargetColumns& columns) {
  if (!firstFolder) return std::nullopt;
  const char* flags[] = {"Anam 1", "Anam 2", "Anam 3", "Anam 4"};
  const char* targets[] = {"DIABETICO", "CARDIOPATICO", "IPERTENSIONE", "ALLERGIE"};
  const std::string note = firstFolder->Text("Note Anamnesi");
  bool any = !note.empty();
  // Any flag equal to 1 or a non-empty note makes an anamnesis row; without one there is none.
  for (const char* flag : flags) any = any || firstFolder->Integer(flag) == 1;
  if (!any) return std::nullopt;
  ExpectedRow row = Empty(columns);
  Set(row, columns, "DATA", firstFolder->Value("Data apertura"));
  Set(row, columns, "NOTE", Variant(note));
  // Flags are copied as integers, so a flag of 2 is expected as 2 even though it alone would not
  // have made the row.
  for (int i = 0; i < 4; ++i) Set(row, columns, targets[i], Variant(firstFolder->Integer(flags[i])));
  Set(row, columns, "EVIDENZIA", Variant(std::int64_t{1}));
  return row;
}

ExpectedRow ExpectFolder(const SourceRow& folder, const ImportOptions& options, const TargetColumns& columns) {
  ExpectedRow row = Empty(columns);
  CopyRow(folder, options, columns, row);
  Set(row, columns, "MODULO", Variant(std::int64_t{1}));
  // A missing opening date becomes AnyDay, matched against whatever day the archive holds.
  if (Get(row, columns, "DATA_APERTURA").IsNull()) {
    Expected today;
    today.kind = Expected::Kind::AnyDay;
    Set(row, columns, "DATA_APERTURA", std::move(today));
  }
  const std::string disabled = TextOf(row, columns, "DISATTIVA");
  // "0" and "1" stay; empty becomes "0" and any other text "1", e.g. "S" gives "1".
  if (disabled != "0" && disabled != "1") Set(row, columns, "DISATTIVA", Variant(disabled.empty() ? "0" : "1"));
  Set(row, columns, "FIDO_PAZ", Variant(std::int64_t{0}));
  return row;
}

ExpectedRow ExpectClinicalRow(const SourceRow& source, const ImportOptions& options, const TargetColumns& columns) {
  ExpectedRow row = Empty(columns);
  // Set before CopyRow so copied values override these two, whereas PROGRESSIVO below always wins.
  Set(row, columns, "STATO", Variant("0"));
  Set(row, columns, "CONVENZIONE", Variant("0"));
  CopyRow(source, options, columns, row);
  const std::size_t tooth = columns.Find("DENTE");
  // An unreadable DENTE keeps its null and its message instead of being rewritten.
  if (tooth != std::string::npos && row[tooth] && row[tooth]->unreadable.empty()) {
    std::string upper = Latin1Upper(TextOf(row, columns, "DENTE"));
    if (upper == "0") upper = "GL";
    row[tooth]->value = Variant(upper);
  }
  Set(row, columns, "PROGRESSIVO", Variant(std::int64_t{0}));
  // FATTO is already 1 or 0 from CopyRow's Fatto rule; a done row with no DATAFATTO takes the
  // row's DATA.
  if (TextOf(row, columns, "FATTO") == "1" && Get(row, columns, "DATAFATTO").IsNull())
    Set(row, columns, "DATAFATTO", Get(row, columns, "DATA"));
  return row;
}

// Movements of kind 10 stay behind, the same rule the tally counts as kind10Movements.
bool MovementMoves(const SourceRow& movement) { return movement.Integer("Tipo") != 10; }

ExpectedRow ExpectMovement(const SourceRow& source, const SourceRow& patient, const std::string& folderDisabled,
                           const ImportOptions& options, const TargetColumns& columns) {
  ExpectedRow row = Empty(columns);
  // A missing or unreadable Tipo reads 0 and the row is treated as kind 0.
  const std::int64_t kind = source.Integer("Tipo");
  Set(row, columns, "PAGATO", Variant("0"));
  Set(row, columns, "INSCADENZA", Variant("0"));
  for (std::size_t k = 0; k < source.values.size(); ++k) {
    const SourceValue& v = source.values[k];
    const std::size_t i = columns.FindSource(v.column, k);
    if (i == std::string::npos) continue;
    const std::string& name = columns[i].name;
    if (IsPatientCode(name)) continue;
    // Unlike CopyRow, a null source value leaves the slot unset, so PAGATO and INSCADENZA set
    // above survive it.
    if (v.unreadable.empty() && v.value.IsNull()) continue;           // a null writes nothing
    if (SameText(name, "DESCRIZIONE") && kind == 1) continue;        // an invoice moves without its text
    Variant value;
    if (!v.unreadable.empty()) value = Variant();
    else if (IsLogical(v)) value = OneOrZero(v);
    else if (IsCodeColumn(name)) value = Variant(Padded(v.value.AsString()));
    else if (IsMoney(v)) value = Money(v, source, options);
    else value = v.value;
    row[i] = FromSource(v, value);
  }
  if (kind == 1) {
    Set(row, columns, "COMPFAT", Variant("0"));
    Set(row, columns, "TIPOFAT", Variant("A"));
    // An invoice of a folder whose DISATTIVA is "1" is expected paid.
    if (folderDisabled == "1") Set(row, columns, "PAGATO", Variant("1"));
  }
  // A default account by kind, only when the source gave none: kind 0 "RC", kinds 3 and 8 "CG",
  // kind 4 "R1".
  if (Get(row, columns, "CONTO").IsNull()) {
    if (kind == 0) Set(row, columns, "CONTO", Variant("RC"));
    if (kind == 8 || kind == 3) Set(row, columns, "CONTO", Variant("CG"));
    if (kind == 4) Set(row, columns, "CONTO", Variant("R1"));
  }
  if (kind == 0 || kind == 1 || kind == 7 || kind == 8 || kind == 9) {
    const char* own[] = {"Cognome", "Nome", "Indirizzo", "Citta", "CAP", "Provincia", "CF"};
    const char* billing[] = {"CognomeF", "NomeF", "IndirizzoF", "CittaF", "CAPF", "ProvinciaF", "CFF"};
    // The billing columns replace the patient's own when CognomeF is non-empty; each target is set
    // only when the patient row has the column read.
    const bool useBilling = !patient.Text("CognomeF").empty();
    for (int i = 0; i < 7; ++i) {
      const char* from = useBilling ? billing[i] : own[i];
      if (patient.Find(from)) Set(row, columns, own[i], Variant(patient.Text(from)));
    }
  }
  if (kind == 9) Set(row, columns, "TIPO", Variant(std::int64_t{7}));
  if (kind == 7) Set(row, columns, "PAGATO", Variant("1"));
  std::int64_t written = 0;
  try {
    // Read back from the row after kind 9 became 7, so kind 9 rows also fall under the swap below;
    // an unreadable TIPO counts as 0.
    written = Get(row, columns, "TIPO").AsInteger();
  } catch (const std::exception&) {
  }
  if (options.profile == kQDesk2001 && (written == 7 || written == 8)) {
    // Q-Desk keeps these two the other way round; both read as money, a null as 0.
    const auto money = [&](const char* column) {
      try {
        return Get(row, columns, column).AsCurrency();
      } catch (const std::exception&) {
        return Currency();
      }
    };
    // Both are read before either is set, so the swap never reads its own result.
    const Currency withholding = money("IMPORTORA"), vat = money("IMPORTOIVA");
    Set(row, columns, "IMPORTORA", Variant(vat));
    Set(row, columns, "IMPORTOIVA", Variant(withholding));
  }
  return row;
}

ExpectedRow ExpectImageRow(const SourceRow& image, std::int64_t firstFolder, PictureStorage storage,
                           const TargetColumns& columns, TAlias& aliases) {
  ExpectedRow row = Empty(columns);
  Variant stored;
  for (const SourceValue& v : image.values) {
    // Image columns go through Find by mapped name, not FindSource; three are renamed: Cartella to
    // NUMERO_CARTELLA less one, IMMAGINE to EXTFILE, DENTE to ZONA.
    const std::string name = Mapped(v.column);
    if (name == "Codice") continue;  // the patient's new code
    if (name == "Cartella") {
      Variant folder = v.value;
      try {
        // E.g. Cartella 3 is expected as 2; a value that cannot be read as an integer is kept as
        // it came.
        if (!folder.IsNull()) folder = Variant(folder.AsInteger() - 1);
      } catch (const std::exception&) {
      }
      Set(row, columns, "NUMERO_CARTELLA", FromSource(v, folder));
    } else if (name == "IMMAGINE") {
      stored = v.value;
      Set(row, columns, "EXTFILE", FromSource(v, v.value));
    } else if (name == "DENTE") {
      Set(row, columns, "ZONA", FromSource(v, v.value));
    } else if (const std::size_t i = columns.Find(name); i != std::string::npos) {
      row[i] = FromSource(v, v.value);
    }
  }
  std::int64_t folder = 0;
  try {
    folder = Get(row, columns, "NUMERO_CARTELLA").AsInteger();
  } catch (const std::exception&) {
  }
  // A number of 0 or below after the shift, or none, takes the patient's first folder, e.g.
  // Cartella 1 becomes 0 and then firstFolder.
  if (folder <= 0) Set(row, columns, "NUMERO_CARTELLA", Variant(firstFolder));
  // Pictures left where they are keep EXTFILE as the source's stored path text.
  if (storage == PictureStorage::LeftWhereTheyAre) return row;

  Expected picture;
  picture.kind = Expected::Kind::Picture;
  try {
    // The stored alias path is resolved and the file read; on failure the slot keeps the message
    // and, when resolution itself failed, the stored text as its file.
    picture.pictureFile = aliases.AliasToPath(stored.AsString());
    picture.pictureBytes = ReadPictureFile(picture.pictureFile);
  } catch (const std::exception& e) {
    if (picture.pictureFile.empty()) picture.pictureFile = stored.AsString();
    picture.unreadable = e.what();
  }
  // Embedded: the picture is expected in GRAPHICS as JPEG and EXTFILE cleared, marked as following
  // the picture; otherwise EXTFILE carries the copied file.
  if (storage == PictureStorage::Embedded) {
    picture.pictureRule = Expected::PictureRule::AsJpeg;
    Set(row, columns, "GRAPHICS", std::move(picture));
    Expected cleared = Value(Variant());
    cleared.followsPicture = true;
    Set(row, columns, "EXTFILE", std::move(cleared));
  } else {
    picture.pictureRule = Expected::PictureRule::CopiedFile;
    Set(row, columns, "EXTFILE", std::move(picture));
  }
  return row;
}

}  // namespace molvera::audit
