#include "import/rules/FieldRules.h"

#include <cmath>

#include "access/firebird/IBField.h"
#include "import/rules/PictureRule.h"
#include "platform/DataType.h"
#include "platform/Text.h"

namespace molvera {

namespace {

// The rate held as the source program held it: a money value with four decimals.
constexpr Currency kLirePerEuro = Currency::FromUnits(19362700);

bool IsLogical(const paradox::TField& f) { return f.DataType() == DataType::Boolean; }

// Compared without regard to case, where the rules name "Codice_Cliente" exactly: a source that
// spells it "CODICE CLIENTE" must not carry its old code into the new patient's rows.
bool IsPatientCode(const std::string& mappedName) { return AsciiUpper(mappedName) == "CODICE_CLIENTE"; }

// The logical rule comes before the rule that copies nulls: a null flag is not set, so 0.
void WriteLogical(ib::TIBField& target, const paradox::TField& source) {
  target.SetAsInteger(!source.IsNull() && source.AsBoolean() ? 1 : 0);
}

// "Fatto": 1 only for a value that reads as the integer 1; anything else, unreadable text and
// null included, is not done.
int DoneFlag(const paradox::TField& source) {
  try {
    return source.AsInteger() == 1 ? 1 : 0;
  } catch (const ConversionError&) {
    return 0;
  }
}

// A source column as a copy sees it, worked out once for a pair of tables rather than for each value.
struct MappedColumn {
  std::string name;              // blanks turned into "_" (and upper-cased for the accounting copy)
  ib::TIBField* out = nullptr;   // the target column of that name, or none
  bool patientCode = false, code = false;
};

// The maps of the pairs of tables the copies meet, each kept while both keep their fields.
class ColumnMaps {
 public:
  const std::vector<MappedColumn>& For(paradox::TSourceDataSet& source, ib::TIBDataSet& target, bool upper) {
    for (const Entry& e : entries_)
      if (e.source == &source && e.sourceFields == source.FieldsVersion() && e.target == &target &&
          e.targetFields == target.FieldsVersion() && e.upper == upper)
        return e.columns;
    if (entries_.size() >= 16) entries_.clear();  // a long-lived process meets new pairs
    Entry& e = entries_.emplace_back(Entry{&source, source.FieldsVersion(), &target, target.FieldsVersion(), upper, {}});
    for (std::size_t i = 0; i < source.FieldCount(); ++i) {
      MappedColumn c;
      c.name = SpacesToUnderscores(source.Fields(i).FieldName());
      if (upper) c.name = AsciiUpper(c.name);
      c.patientCode = IsPatientCode(c.name);
      c.code = IsCodeColumn(c.name);
      c.out = target.FindField(c.name);
      e.columns.push_back(std::move(c));
    }
    return e.columns;
  }

 private:
  struct Entry {
    const paradox::TSourceDataSet* source;
    std::uint64_t sourceFields;
    const ib::TIBDataSet* target;
    int targetFields;
    bool upper;
    std::vector<MappedColumn> columns;
  };
  std::vector<Entry> entries_;
};

const std::vector<MappedColumn>& MapColumns(paradox::TSourceDataSet& source, ib::TIBDataSet& target, bool upper) {
  thread_local ColumnMaps maps;
  return maps.For(source, target, upper);
}

// The money rule into a column already found.
void WriteAmount(const ImportOptions& options, ib::TIBField& out, paradox::TSourceDataSet& source, std::size_t column) {
  const Variant value = ImportedAmount(options, source, column);
  if (!value.IsNull()) out.SetValue(value);
}

}  // namespace

bool IsAmount(const paradox::TField& f) {
  return f.DataType() == DataType::Float || f.DataType() == DataType::Currency;
}

std::string SpacesToUnderscores(const std::string& name) { return BlanksToUnderscores(name); }

std::string PadCode(const std::string& text) {
  if (Utf8Length(text) == 2) return text;
  return "0" + Utf8Prefix(text, 1);
}

long double LireToEuro(long double lire) {
  const long double euro = lire / kLirePerEuro.ToReal();
  long double cents = euro / (1.0L / 100.0L);
  cents += cents < 0 ? -0.5L : 0.5L;
  return std::trunc(cents) * 0.01L;
}

// Without regard to case, as the accounting copy compares them: a source "Conto" is padded like
// "CONTO".
bool IsCodeColumn(const std::string& mappedName) {
  const std::string upper = AsciiUpper(mappedName);
  return upper == "CASSA_BANCA" || upper == "BANCA_DI_GIRO" || upper == "CONTO" || upper == "DOTTORE";
}

Variant ImportedAmount(const ImportOptions& options, paradox::TSourceDataSet& source, std::size_t column) {
  const Variant value = source.Fields(column).AsVariant();
  if (value.IsNull()) return value;
  bool convert = options.convertLire;
  if (options.profile == kQDesk2001) {
    // Q-Desk marks each row's currency; without the mark the row is in lire.
    const paradox::TField* valuta = source.FindField("Valuta");
    convert = !(valuta && !valuta->IsNull() && valuta->AsString() == "E");
  }
  return convert ? Variant(LireToEuro(value.AsReal())) : value;
}

void CopyAmount(const ImportOptions& options, ib::TIBDataSet& target, paradox::TSourceDataSet& source,
                std::size_t column, const std::string& targetColumn) {
  const Variant value = ImportedAmount(options, source, column);
  if (value.IsNull()) return;
  target.FieldByName(targetColumn).SetValue(value);
}

void CopyPatientColumns(const RowCopy& copy, ib::TIBDataSet& target, paradox::TSourceDataSet& source) {
  const std::vector<MappedColumn>& columns = MapColumns(source, target, false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    paradox::TField& f = source.Fields(i);
    const std::string& name = columns[i].name;
    // The archive generates the new code; the source's, in whatever case, never overwrites it.
    if (columns[i].patientCode) continue;
    ib::TIBField* out = columns[i].out;
    if (!out) continue;
    if (name == "Foto") {
      if (!copy.convertPictures) {
        if (!f.IsNull() && RecognisePicture(f.AsBytes()) == PictureKind::None)
          ReportColumnDropped(copy, target, name, source, "Formato dell'immagine non riconosciuto");
        continue;
      }
      std::string damage;
      if (const std::string failure = CopyPictureAsJpeg(*out, f, &damage); !failure.empty())
        ReportColumnDropped(copy, target, name, source, failure);
      else if (!damage.empty())
        ReportValueDamaged(copy, target, name, source, damage);
      continue;
    }
    try {
      if (IsLogical(f)) {
        WriteLogical(*out, f);
      } else {
        out->SetValue(f.AsVariant());
      }
    } catch (...) {
      RethrowIfArchiveLost();
      ReportColumnDropped(copy, target, name, source, CurrentErrorText());
    }
  }
}

void CopyRowColumns(const RowCopy& copy, ib::TIBDataSet& target, paradox::TSourceDataSet& source) {
  const std::vector<MappedColumn>& columns = MapColumns(source, target, false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    paradox::TField& f = source.Fields(i);
    const std::string& name = columns[i].name;
    if (columns[i].patientCode) {
      target.FieldByName("Codice_Cliente").SetAsInteger(copy.patientCode);
      continue;
    }
    ib::TIBField* out = columns[i].out;
    if (!out) continue;
    try {
      if (IsLogical(f)) {
        WriteLogical(*out, f);
      } else if (IsAmount(f)) {
        WriteAmount(copy.options, *out, source, i);
      } else if (name == "Fatto") {
        out->SetAsInteger(DoneFlag(f));
      } else {
        out->SetValue(f.AsVariant());
      }
    } catch (...) {
      RethrowIfArchiveLost();
      ReportColumnDropped(copy, target, name, source, CurrentErrorText());
    }
    // Outside the protection: a code the target cannot take ends the row's caller.
    if (columns[i].code) out->SetAsString(PadCode(f.AsString()));
  }
}

void CopyContabColumns(const RowCopy& copy, ib::TIBDataSet& target, paradox::TSourceDataSet& source) {
  target.FieldByName("PAGATO").SetAsString("0");
  target.FieldByName("INSCADENZA").SetAsString("0");
  const std::int64_t kind = source.FieldByName("TIPO").AsInteger();
  const std::vector<MappedColumn>& columns = MapColumns(source, target, true);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    paradox::TField& f = source.Fields(i);
    const std::string& name = columns[i].name;
    if (name == "CODICE_CLIENTE") {
      target.FieldByName("CODICE_CLIENTE").SetAsInteger(copy.patientCode);
      continue;
    }
    ib::TIBField* out = columns[i].out;
    if (!out) continue;
    try {
      if (f.IsNull()) continue;
      // An invoice's text stays in the source program: only its general data move.
      if (name == "DESCRIZIONE" && kind == 1) continue;
      if (IsLogical(f)) {
        out->SetAsInteger(f.AsBoolean() ? 1 : 0);
      } else if (columns[i].code) {
        out->SetAsString(PadCode(f.AsString()));
      } else if (IsAmount(f)) {
        WriteAmount(copy.options, *out, source, i);
      } else {
        out->SetValue(f.AsVariant());
      }
    } catch (...) {
      RethrowIfArchiveLost();
      ReportColumnDropped(copy, target, name, source, CurrentErrorText());
    }
  }
}

}  // namespace molvera
