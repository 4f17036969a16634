#include "import/walk/PatientImport.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>

#include "access/firebird/IBError.h"
#include "import/walk/DropReport.h"
#include "import/rules/FieldRules.h"
#include "import/walk/ImageImport.h"
#include "import/walk/PatientArchive.h"
#include "import/walk/PatientGroup.h"
#include "import/walk/RecordFolderImport.h"
#include "import/source/PatientSelection.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "target/dbNameUtils.h"

namespace molvera {
namespace {

const char* const kAnamnesisColumns[] = {"Anam 1", "Anam 2", "Anam 3", "Anam 4"};
const char* const kAnamnesisTargets[] = {"DIABETICO", "CARDIOPATICO", "IPERTENSIONE", "ALLERGIE"};

// The first folder's "Data apertura", or null when there is no folder or no date: a null date
// must not become 30 December 1899.
Variant OpeningDate(paradox::TQuery& folders) {
  if (folders.IsEmpty()) return Variant();
  paradox::TField* field = folders.FindField("Data apertura");
  if (!field || field->IsNull()) return Variant();
  return Variant(field->AsDateTime());
}

void ImportAnamnesis(ImportContext& ctx, const Variant& openingDate) {
  paradox::TQuery& folders = ctx.source.QueryCart;
  if (folders.IsEmpty()) return;
  paradox::TField* note = folders.FindField("Note Anamnesi");
  bool any = note && !note->AsString().empty();
  for (const char* name : kAnamnesisColumns) {
    paradox::TField* flag = folders.FindField(name);
    if (flag && flag->AsInteger() == 1) any = true;
  }
  if (!any) return;

  TIBDatasetSQLDump& IBAnam = ctx.target.IBAnam;
  IBAnam.Close();
  IBAnam.ParamByName("idcod").SetAsInteger(ctx.NewPatientCode);
  IBAnam.CachedUpdates = ctx.held != nullptr;
  IBAnam.OpenEmpty();
  IBAnam.Append();
  IBAnam.FieldByName("CODICE_CLIENTE").SetAsInteger(ctx.NewPatientCode);
  IBAnam.FieldByName("DATA").SetValue(openingDate);
  IBAnam.FieldByName("NOTE").SetAsString(note ? note->AsString() : std::string());
  for (std::size_t i = 0; i < 4; ++i) {
    paradox::TField* flag = folders.FindField(kAnamnesisColumns[i]);
    IBAnam.FieldByName(kAnamnesisTargets[i]).SetAsInteger(flag ? flag->AsInteger() : 0);
  }
  IBAnam.FieldByName("EVIDENZIA").SetAsInteger(1);
  IBAnam.Post();
  if (ctx.held) ctx.held->anamnesis = IBAnam.TakeUpdates().at(0);
  IBAnam.Close();
}

// The opening date goes into the row before its insert. A date the column cannot take is left out
// and reported, the column keeping what the copy gave it; the patient goes on.
struct IntroDate {
  bool written = false;
  Variant copied;  // what the copy left in the column
};

IntroDate WriteIntroDate(ImportContext& ctx, const Variant& openingDate) {
  if (openingDate.IsNull()) return {};
  try {
    ib::TIBField& column = ctx.target.IBAN.FieldByName("INTRO_DATE");
    IntroDate date{true, column.AsVariant()};
    column.SetValue(openingDate);
    return date;
  } catch (const std::exception& e) {
    RethrowIfArchiveLost();
    ++ctx.counts.columnsDropped;
    ctx.observer.ColumnDropped(ctx.patient, "Anagrafica", "INTRO_DATE", "", e.what());
    return {};
  }
}

// The patient's row, written once. When the server refuses it with its opening date, it is
// written as the copy made it, which is what a second write of the date would have left.
void PostPatientRow(ImportContext& ctx, const IntroDate& date) {
  TIBDatasetSQLDump& IBAN = ctx.target.IBAN;
  try {
    IBAN.Post();
  } catch (const ib::IBError& e) {
    if (!date.written || e.DatabaseUnusable()) throw;
    IBAN.FieldByName("INTRO_DATE").SetValue(date.copied);
    IBAN.Post();
    ++ctx.counts.columnsDropped;
    ctx.observer.ColumnDropped(ctx.patient, "Anagrafica", "INTRO_DATE", "", e.what());
  }
}

// Characters of the patient's held text that the archive's WIN1252 cannot hold are told now, for
// this patient: its rows are turned into WIN1252 only when its group is written, among others.
void TellReplacedCharacters(ImportContext& ctx, const HeldPatient& p) {
  const auto& tell = ctx.target.IBDbPaz.OnCharacterReplaced;
  if (!tell) return;
  const auto row = [&](const HeldRow& values) {
    for (const Variant& v : values) {
      if (v.kind() != Variant::Kind::String) continue;
      const std::string& text = v.str();
      if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) continue;
      std::vector<std::string> replaced;
      EncodeFromUtf8(text, 1252, &replaced);
      for (const std::string& c : replaced) tell(c);
    }
  };
  row(p.master);
  if (p.anamnesis) row(*p.anamnesis);
  for (const HeldFolder& f : p.folders) {
    row(f.folder);
    for (const HeldRow& r : f.movements) row(r);
    for (const HeldRow& r : f.clinical) row(r);
  }
  for (const HeldImage& image : p.images) row(image.row);
}

// The image pass runs last, inside the patient's transaction; it reports its own failures.
void ImportPatientImagesHook(ImportContext& ctx) { ImportPatientImages(ctx); }

void SetUpTarget(ImportContext& ctx, TIBDatasetSQLDump& dataset, const char* table, const char* keys,
                 const char* selectLine, const char* generatorField, const char* generator) {
  dataset.Close();
  dataset.Database = &ctx.target.IBDbPaz;
  dataset.Transaction = &ctx.target.IBTrPa;
  dataset.TableName = table;
  dataset.KeyField = keys;
  dataset.CreateSelect = true;
  dataset.DumpSql();
  if (selectLine) dataset.SelectSQL.push_back(selectLine);
  // Drawn by the insert itself, which returns it: no statement of its own per row.
  if (generatorField)
    dataset.GeneratorField = ib::TIBGeneratorField{generatorField, generator, 1, ib::TIBGeneratorField::Event::OnPost};
  else
    dataset.GeneratorField.reset();
}

}  // namespace

void RequirePatientColumns(paradox::TTable& patients) {
  for (const char* column : {"Codice Cliente", "Cognome"}) {
    if (!patients.FindField(column))
      throw Error("La tabella dei pazienti " + patients.DatabaseName() + patients.TableName() +
                  " non ha la colonna \"" + column + "\": non è una tabella di pazienti. Nessun paziente "
                  "è stato importato.");
  }
}

namespace {

// The anamnesis and the opening date come from the first folder; a folder table without those
// columns still gives whole patients (a missing flag is not set, a missing date stays null), and
// the report says once what the source lacks.
void NoticeMissingAnamnesisColumns(ImportContext& ctx) {
  std::string missing;
  for (const char* column : {"Data apertura", "Note Anamnesi", "Anam 1", "Anam 2", "Anam 3", "Anam 4"}) {
    if (!ctx.source.QueryCart.FindField(column)) missing += (missing.empty() ? "" : ", ") + std::string(column);
  }
  if (missing.empty()) return;
  ctx.observer.Notice("Anamnesi incompleta: la tabella delle cartelle non ha le colonne " + missing +
                      "; i pazienti sono importati senza di esse (un'indicazione mancante vale come assente, una "
                      "data mancante resta vuota).");
}

// Picture files a run that did not end left pending: those a committed row names stay, the others
// go. Only the copy mode writes files; settings that cannot be read now are reported by the pass.
void RecoverCopiedPictures(ImportContext& ctx) {
  if (!ctx.options.importImages || ctx.options.leaveImageFiles) return;
  ImageSettings settings;
  try {
    settings = ReadImageSettings(ctx);
  } catch (const std::exception&) {
    return;
  }
  if (!settings.CopyFiles()) return;
  ImportTargets& t = ctx.target;
  ib::TIBDataSet named;
  named.Database = &t.IBDbPaz;
  named.Transaction = &t.IBTrPa;
  named.SelectSQL = {"select count(*) from IMMAGINI where EXTFILE = :EXTFILE"};
  const CopiedPictures::Recovered recovered = CopiedPictures::Recover(
      fs::ToHostPath(ImageFolder(settings, t.IBDbPaz.DatabaseName)), [&named](const std::string& stored) {
        named.Close();
        named.ParamByName("EXTFILE").SetAsString(stored);
        named.Open();
        return named.Fields(0).AsInteger() > 0;
      });
  named.Close();
  if (t.IBTrPa.Active()) t.IBTrPa.Commit();
  if (recovered.removed + recovered.kept + static_cast<int>(recovered.notRemoved.size()) == 0) return;
  std::string text = "Immagini lasciate da un'importazione che non si è conclusa: " +
                     std::to_string(recovered.removed) + " file senza paziente rimossi, " +
                     std::to_string(recovered.kept) + " confermati";
  if (!recovered.notRemoved.empty()) {
    text += "; non è stato possibile rimuovere:";
    for (const std::string& file : recovered.notRemoved) text += " " + file;
  }
  ctx.observer.Notice(text + ".");
}

}  // namespace

SourcePatient DescribeSourcePatient(paradox::TSourceDataSet& patients) {
  SourcePatient p;
  if (!patients.IsEmpty()) p.row = static_cast<std::int64_t>(patients.CurrentRecord());
  if (paradox::TField* code = patients.FindField("codice cliente")) p.code = code->AsString();
  std::string name;
  if (paradox::TField* surname = patients.FindField("Cognome")) name = surname->AsString();
  if (paradox::TField* first = patients.FindField("Nome"); first && !first->AsString().empty())
    name += (name.empty() ? "" : " ") + first->AsString();
  p.name = name;
  return p;
}

std::string MakeBadgeCode(ib::TIBDataSet& row) {
  // Code points, so the badge's letters are counted and reversed as characters.
  const std::u32string surname = DecodeUtf8(row.FieldByName("Cognome").AsString());
  const std::u32string name = DecodeUtf8(row.FieldByName("Nome").AsString());

  std::u32string text = surname.substr(0, 3);
  if (!name.empty()) {
    for (std::size_t i = 0; text.size() < 6 && i < name.size(); ++i) text.push_back(name[i]);
  } else {
    text += U"000";
  }
  text.assign(text.rbegin(), text.rend());
  text = Trim(text);

  DelphiRandom random;
  const std::int64_t seed = random.Randomize();
  for (char c : std::to_string(std::llabs(seed))) text.push_back(static_cast<char32_t>(c));

  for (char32_t& c : text)
    if (c == U'\'') c = U'_';
  if (text.size() > 14) text.resize(14);
  for (char32_t& c : text) c = WindowsUpper(c);
  return EncodeUtf8(text);
}

bool ImportPatient(ImportContext& ctx) {
  paradox::TTable& TableAN = ctx.source.TableAN;
  TIBDatasetSQLDump& IBAN = ctx.target.IBAN;

  if (!HasSurname(TableAN)) return false;

  if (!IBAN.Active()) IBAN.OpenEmpty();
  // A held patient's row waits for its group; its rows take a stand-in code until then.
  IBAN.CachedUpdates = ctx.held != nullptr;
  IBAN.Append();
  CopyPatientColumns(ctx.Copy(), IBAN, TableAN);

  IBAN.FieldByName("CLI_FOR").SetAsInteger(0);
  if (IBAN.FieldByName("CASSA").AsString().empty()) IBAN.FieldByName("CASSA").SetAsString("00");
  IBAN.FieldByName("INCURA").SetAsString("0");
  if (IBAN.FieldByName("BADGE").AsString().empty()) IBAN.FieldByName("BADGE").SetAsString(MakeBadgeCode(IBAN));
  if (IBAN.FieldByName("SMS").IsNull()) IBAN.FieldByName("SMS").SetAsString("0");
  IBAN.FieldByName("OLDCOD").SetValue(TableAN.FieldByName("codice cliente").AsVariant());
  paradox::TQuery& QueryCart = ctx.source.QueryCart;
  QueryCart.First();
  const Variant openingDate = OpeningDate(QueryCart);
  if (ctx.held) {
    const IntroDate date = WriteIntroDate(ctx, openingDate);
    IBAN.Post();
    ctx.held->introDateWritten = date.written;
    ctx.held->introDateCopied = date.copied;
    ctx.NewPatientCode = ctx.held->standIn;
  } else {
    PostPatientRow(ctx, WriteIntroDate(ctx, openingDate));
    ctx.NewPatientCode = static_cast<std::int32_t>(IBAN.FieldByName("CODICE_CLIENTE").AsInteger());
  }

  // The patient's code is new: its folders, anamnesis and images start with no rows.
  TIBDatasetSQLDump& IBCart = ctx.target.IBCart;
  IBCart.Close();
  IBCart.ParamByName("idcod").SetAsInteger(ctx.NewPatientCode);
  IBCart.OpenEmpty();
  ImportAnamnesis(ctx, openingDate);

  while (!QueryCart.Eof()) {
    ImportRecordFolder(ctx);
    QueryCart.Next();
  }

  if (ctx.options.importImages) ImportPatientImagesHook(ctx);
  // The images name their files after the patient's row: it is handed over last.
  if (ctx.held) {
    ctx.held->master = IBAN.TakeUpdates().at(0);
    TellReplacedCharacters(ctx, *ctx.held);
  }
  return true;
}

void NextPatient(ImportContext& ctx) {
  paradox::TTable& TableAN = ctx.source.TableAN;
  const std::int64_t code = TableAN.FieldByName("codice cliente").AsInteger();
  try {
    TableAN.Next();
    return;
  } catch (const std::exception&) {
    std::exception_ptr moveError = std::current_exception();
    ImportSources& s = ctx.source;
    s.QueryCart.Close();
    s.QueryClin.Close();
    s.QueryCont.Close();
    TableAN.Close();
    TableAN.Open();
    // Without the patient it stood on the walk would start again from the top: stop instead.
    if (!TableAN.Locate("codice cliente", Variant(code))) std::rethrow_exception(moveError);
    TableAN.Next();
    s.QueryCart.Open();
    s.QueryClin.Open();
    s.QueryCont.Open();
  }
}

namespace {

// Characters the WIN1252 connection cannot hold are reported for the patient in hand; the
// connection's own handler is given back when the import ends.
class ReplacementWiring {
 public:
  explicit ReplacementWiring(ImportContext& ctx) : db_(ctx.target.IBDbPaz), previous_(db_.OnCharacterReplaced) {
    db_.OnCharacterReplaced = [&ctx, previous = previous_](const std::string& character) {
      ++ctx.counts.charactersReplaced;
      ctx.observer.CharacterReplaced(ctx.patient, character);
      if (previous) previous(character);
    };
  }
  ~ReplacementWiring() { db_.OnCharacterReplaced = previous_; }

 private:
  ib::TIBDatabase& db_;
  std::function<void(const std::string&)> previous_;
};

// The six statement-generating datasets (the image one only when images move) and the path
// aliases, as the walk needs them.
void SetUpTargets(ImportContext& ctx) {
  ImportTargets& t = ctx.target;
  SetUpTarget(ctx, t.IBAN, "Anagrafica", "Codice_Cliente", nullptr, "CODICE_CLIENTE", "COD_AN_GEN");
  SetUpTarget(ctx, t.IBCart, "Cartelle", "Codice_Cliente;Numero_Cartella", "where codice_cliente = :idcod", nullptr,
              nullptr);
  SetUpTarget(ctx, t.IBClin, "Clinica", "Codice_Cliente;Numero_Cartella;Autoid",
              "where codice_cliente = :idcod and numero_cartella = :ncart", "AUTOID", "cod_clin_gen");
  SetUpTarget(ctx, t.IBCont, "Contab", "Codice_Cliente;Numero_Cartella;Autoid",
              "where codice_cliente = :idcod and numero_cartella = :ncart", "AUTOID", "cod_contab_gen");
  SetUpTarget(ctx, t.IBAnam, "ANAMNESI", "Codice_Cliente", "where codice_cliente = :idcod", nullptr, nullptr);
  if (ctx.options.importImages) {
    ctx.Alias.SetAlias();
    ctx.Alias.RelativePath.clear();
    ctx.Alias.ExtractRelativePath(PatientArchiveLocation(t.IBDbPaz.DatabaseName));
    ctx.AliasFoto.SetAliasFromIni(ctx.options.imagingFolder);
    SetUpTarget(ctx, t.IBImg, "Immagini", "Codice_Cliente;Numero_Cartella;Autoid", "where codice_cliente = :idcod",
                "AUTOID", "IMG_ID_GEN");
    RecoverCopiedPictures(ctx);
  } else {
    ctx.source.QueryImg.Close();
  }
  // The set-up opened the transaction to read the columns; the walk starts its own.
  if (t.IBTrPa.Active()) t.IBTrPa.Commit();
}

// Every source table of the archive that is damaged is said once, at the start: its rows are
// read as far as its blocks go.
void TellDamagedTables(ImportContext& ctx) {
  ImportSources& s = ctx.source;
  std::vector<paradox::TSourceDataSet*> tables = {&s.TableAN, &s.QueryCart, &s.QueryClin, &s.QueryCont};
  if (ctx.options.importImages) {
    s.QueryImg.Open();
    tables.push_back(&s.QueryImg);
  }
  for (paradox::TSourceDataSet* table : tables) {
    const std::string warning = table->DamageWarning();
    if (warning.empty()) continue;
    ++ctx.counts.damagedTables;
    ctx.damagedTables.push_back(warning);
    ctx.observer.TableDamaged(warning);
  }
  if (ctx.options.importImages) s.QueryImg.Close();
}

// The source datasets open and TableAN filtered to positive codes, on its first patient.
void OpenSources(ImportContext& ctx) {
  ImportSources& s = ctx.source;
  s.QueryCart.Open();
  s.QueryClin.Open();
  s.QueryCont.Open();
  TellDamagedTables(ctx);
  NoticeMissingAnamnesisColumns(ctx);
  s.TableAN.SetFilter(kPatientFilter);
  s.TableAN.SetFiltered(true);
  s.TableAN.First();
}

enum class PatientOutcome { Imported, Skipped, Failed };

// An archive that is gone ends the import: the open group and the patient in hand are rolled back
// where that can still be done and counted as not imported, and the error names the real cause.
[[noreturn]] void StopForLostArchive(ImportContext& ctx, PatientGroup& group, const std::string& cause,
                                     const std::string& serverWords) {
  group.Abandon(cause);
  ++ctx.counts.patientsFailed;
  ctx.observer.PatientFailed(ctx.patient, cause);
  throw ArchiveLost(cause, serverWords, ctx.counts.patientsImported);
}

// The current TableAN patient's rows, held for the open group: made whole, or dropped whole while
// the group goes on.
PatientOutcome ImportPatientInGroup(ImportContext& ctx, PatientGroup& group, std::string& failure) {
  try {
    group.BeginPatient();
    if (!ImportPatient(ctx)) return PatientOutcome::Skipped;
    group.PatientWritten();
    return PatientOutcome::Imported;
  } catch (const ib::IBError& e) {
    if (const auto cause = e.DatabaseUnusable()) StopForLostArchive(ctx, group, *cause, e.what());
    failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) failure = "errore sconosciuto";
  group.UndoPatient();
  return PatientOutcome::Failed;
}

bool StopRequested(const ImportContext& ctx) { return ctx.stopRequested && ctx.stopRequested->load(); }

// Walks the patients from the one TableAN stands on, committing them in groups; a stop or the
// limit commits the open group first.
WalkEnd Walk(ImportContext& ctx, PatientGroup& group) {
  ImportSources& s = ctx.source;
  while (!s.TableAN.Eof()) {
    if (ctx.alreadyImported && ctx.alreadyImported->count(s.TableAN.CurrentRecord())) {
      NextPatient(ctx);
      continue;
    }
    if (StopRequested(ctx)) {
      group.Commit();
      ctx.observer.Notice("Importazione interrotta dall'utente dopo " + std::to_string(ctx.counts.patientsSeen) +
                          " pazienti: i successivi non sono stati importati");
      return WalkEnd::Stopped;
    }
    if (ctx.limit > 0 && ctx.counts.patientsSeen >= ctx.limit) {
      group.Commit();
      ctx.observer.Notice("Importazione fermata al limite di " + std::to_string(ctx.limit) +
                          " pazienti: i successivi non sono stati importati");
      return WalkEnd::AtLimit;
    }
    ctx.patient = DescribeSourcePatient(s.TableAN);
    ++ctx.counts.patientsSeen;
    ctx.observer.PatientStarted(ctx.patient);
    std::string failure;
    switch (ImportPatientInGroup(ctx, group, failure)) {
      case PatientOutcome::Imported:
        break;  // reported when its group is committed
      case PatientOutcome::Skipped:
        ++ctx.counts.patientsSkipped;
        ctx.observer.PatientSkipped(ctx.patient, "cognome vuoto");
        break;
      case PatientOutcome::Failed:
        ++ctx.counts.patientsFailed;
        ctx.observer.PatientFailed(ctx.patient, failure);
        break;
    }
    group.CommitIfDue();
    NextPatient(ctx);
  }
  group.Commit();
  return WalkEnd::Complete;
}

}  // namespace

ArchiveLost::ArchiveLost(const std::string& cause, const std::string& serverWords, std::int64_t committed)
    : Error(cause + ". Importazione interrotta: i pazienti già importati (" + std::to_string(committed) +
            ") restano nell'archivio, completi.\n" + serverWords),
      cause_(cause) {}

WalkEnd RunPatientImport(ImportContext& ctx) {
  ImportSources& s = ctx.source;
  RequirePatientColumns(s.TableAN);
  const ReplacementWiring wiring(ctx);
  try {
    SetUpTargets(ctx);
  } catch (const ib::IBError& e) {
    if (const auto cause = e.DatabaseUnusable()) throw ArchiveLost(*cause, e.what(), 0);
    throw;
  }
  OpenSources(ctx);
  std::int64_t total = static_cast<std::int64_t>(s.TableAN.RecordCount());
  if (ctx.alreadyImported) total -= static_cast<std::int64_t>(ctx.alreadyImported->size());
  if (ctx.limit > 0) total = std::min(total, ctx.limit);
  ctx.observer.ImportStarted(std::max<std::int64_t>(total, 0));

  WalkEnd end = WalkEnd::Complete;
  PatientGroup group(ctx);
  try {
    end = Walk(ctx, group);
  } catch (const ArchiveLost&) {
    throw;
  } catch (...) {
    // Between two patients: those written are whole and stay, committed with their group.
    group.Commit();
    throw;
  }
  ctx.patient = SourcePatient{};
  ctx.observer.ImportFinished(ctx.counts);
  return end;
}

}  // namespace molvera
