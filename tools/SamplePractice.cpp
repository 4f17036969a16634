#include "tools/SamplePractice.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <span>

#include "access/paradox/TableWriter.h"
#include "platform/CodePage.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "tools/SampleData.h"
#include "tools/SamplePictures.h"
#include "tools/SampleRandom.h"
#include "tools/SampleTables.h"

namespace molvera::tools {
namespace {

namespace fs = std::filesystem;
using paradox::TableWriter;
using paradox::WriterOptions;
using Row = std::vector<Variant>;

// Rows that a real archive holds and the import must leave out or treat apart.
enum class Special { None, CodeZero, Supplier, NoSurname };

struct Patient {
  int code = 0;
  Special special = Special::None;
  bool showcase = false;  // the first patient: carries every edge case, whatever the seed
  std::string surname, name, phone;
};

struct Folder {
  int number = 0;
  bool lire = false;
  int opened = 0;    // day number, 0 when the folder has no opening date
  int rowsFrom = 0;  // the day its rows begin
  std::string doctor;
  bool dueDates = false;
};

enum class PictureKind { JpegDpi, JpegDpcm, JpegPlain, Bmp24, Bmp8 };

constexpr int kTreatmentPerToothTeeth[] = {11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28,
                                           31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48};
constexpr int kPixelsPerMetre[] = {2835, 3780, 11811};
constexpr int kDotsPerInch[] = {72, 96, 300};
constexpr int kDotsPerCm[] = {28, 38, 118};

int DayNumber(int year, int month, int day) { return static_cast<int>(EncodeDate(year, month, day).value); }

Variant DateValue(int day) { return day == 0 ? Variant() : Variant(TDateTime(day)); }

Variant TextOrNull(const std::string& text) { return text.empty() ? Variant() : Variant(text); }

Currency Cents(std::int64_t cents) { return Currency::FromUnits(cents * 100); }

// An amount of the folder's currency: euro cents as they are, or their lire counter-value in
// whole thousands of lire, as lire price lists were written.
Currency Amount(std::int64_t euroCents, bool lire) {
  if (!lire) return Cents(euroCents);
  const std::int64_t thousands = (euroCents * 193627 / 10000 + 500) / 1000;
  return Currency::FromInteger(thousands * 1000);
}

// The share left after a percentage discount, to the cent (or to the lira).
Currency Discounted(Currency price, int percent, bool lire) {
  const std::int64_t step = lire ? Currency::kScale : 100;
  const std::int64_t units = price.units() * (100 - percent) / 100;
  return Currency::FromUnits(units / step * step);
}

std::string Digits(SampleRandom& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random.Below(10));
  return text;
}

// The ASCII letters of a name in lower case, for a made-up e-mail address.
std::string MailName(const std::string& text) {
  std::string out;
  for (char c : text)
    if (IsAsciiLetter(c)) out += AsciiLower(c);
  return out;
}

std::string Format(const char* format, int value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

class Generator {
 public:
  Generator(const fs::path& root, const SamplePracticeOptions& options)
      : options_(options), random_(options.seed), root_(root) {
    lirePermille_ = static_cast<int>(std::lround(options.lireShare * 1000));
    pictureWidth_ = 64 * options.pictureScale;
    pictureHeight_ = 48 * options.pictureScale;
  }

  SamplePracticeSummary Run() {
    summary_.root = root_;
    summary_.pictureFolder = root_ / "foto";
    summary_.imagingFolder = root_ / "pixora";
    CreateFolder(root_ / "dati");
    WritePriceLists();
    WriteArchive();
    WriteImagingSettings();
    WriteAgendas();
    return summary_;
  }

 private:
  // ---- files and folders

  void CreateFolder(const fs::path& folder) {
    if (createdFolders_.count(folder)) return;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      throw Error("Impossibile creare la cartella " + molvera::fs::Utf8Path(folder) + ": " + error.message() +
                  ". Controllare il percorso e i permessi.");
    }
    createdFolders_.insert(folder);
  }

  void WriteBytes(const fs::path& file, const std::string& bytes) {
    CreateFolder(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw Error("Impossibile scrivere il file " + molvera::fs::Utf8Path(file) + ". Controllare lo spazio e i permessi.");
    summary_.files.push_back(file);
  }

  // Settings files are written as the source programs wrote them: code page 1252, CR LF.
  void WriteIni(const fs::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    WriteBytes(file, EncodeFromUtf8(text, 1252));
  }

  std::unique_ptr<TableWriter> OpenTable(const fs::path& file, std::vector<paradox::FieldDef> fields) {
    CreateFolder(file.parent_path());
    WriterOptions writerOptions;
    writerOptions.version = options_.tableVersion;
    return std::make_unique<TableWriter>(file, std::move(fields), writerOptions);
  }

  void CloseTable(std::unique_ptr<TableWriter>& table, const fs::path& file) {
    table->Close();
    table.reset();
    summary_.files.push_back(file);
    fs::path blobs = file;
    blobs.replace_extension(".mb");
    if (fs::exists(blobs)) summary_.files.push_back(blobs);
  }

  // ---- price lists

  void WritePriceLists() {
    const fs::path general = root_ / "codici" / "listino.db";
    auto table = OpenTable(general, PriceFields(true));
    for (const Treatment& t : GeneralTreatments()) {
      // Old lists were kept in lire; a null "Valuta" counts as lire too.
      const int currency = random_.Weighted({70, 20, 10});
      const bool lire = currency != 0;
      const int variants = random_.Percent(25) ? random_.Between(1, 2) : 0;
      for (int sequence = 0; sequence <= variants; ++sequence) {
        Row row(kPriceColumns);
        row[kPriceTreatment] = t.code;
        row[kPriceSequence] = sequence;
        row[kPriceDescription] = sequence == 0 ? std::string(t.description)
                                               : std::string(t.description) + Format(" (variante %d)", sequence);
        row[kPricePrice] = Amount(sequence == 0 ? t.euroCents : t.euroCents * (10 - sequence) / 10, lire);
        row[kPriceTime] = random_.Percent(5) ? Variant() : Variant(std::to_string(t.minutes));
        row[kPriceCurrency] = currency == 0 ? Variant("E") : currency == 1 ? Variant("L") : Variant();
        row[kPriceKind] = random_.Percent(10) ? Variant() : TextOrNull(t.kind);
        row[kPriceNote] = random_.Percent(10) ? Variant("Listino 2008") : Variant();
        table->Append(row);
        ++summary_.priceListRows;
      }
    }
    CloseTable(table, general);
    summary_.priceLists.push_back(general);

    const fs::path ortho = root_ / "codici" / "ortodonzia.db";
    table = OpenTable(ortho, PriceFields(false));
    int index = 0;
    for (const Treatment& t : OrthodonticTreatments()) {
      for (int sequence = 0; sequence <= (index == 2 ? 1 : 0); ++sequence) {
        Row row = {t.code, sequence,
                   sequence == 0 ? std::string(t.description) : std::string(t.description) + " (seconda arcata)",
                   Cents(t.euroCents), std::to_string(t.minutes), Variant()};
        table->Append(row);
        ++summary_.priceListRows;
      }
      ++index;
    }
    CloseTable(table, ortho);
    summary_.priceLists.push_back(ortho);
  }

  // ---- patients and everything that hangs from them

  static Special SpecialAt(int index, int count) {
    if (count < 10) return Special::None;
    if (index == 4) return Special::CodeZero;
    if (index == 6 || (count >= 100 && index % 97 == 50)) return Special::Supplier;
    if (index == 8) return Special::NoSurname;
    return Special::None;
  }

  void WriteArchive() {
    const fs::path dati = root_ / "dati";
    summary_.patientTable = dati / "pazienti.db";
    const fs::path folderFile = dati / "cartelle" / "pazienti.db";
    const fs::path clinicalFile = dati / "clinica" / "pazienti.db";
    const fs::path movementFile = dati / "contab" / "pazienti.db";
    const fs::path imageFile = dati / "Immagini" / "pazienti.db";
    patients_ = OpenTable(summary_.patientTable, PatientFields());
    folders_ = OpenTable(folderFile, FolderFields());
    clinical_ = OpenTable(clinicalFile, ClinicalFields());
    movements_ = OpenTable(movementFile, MovementFields());
    if (options_.withPictures) images_ = OpenTable(imageFile, ImageFields());

    int nextCode = 0, suppliers = 0;
    for (int i = 0; i < options_.patients; ++i) {
      Patient patient;
      patient.special = SpecialAt(i, options_.patients);
      patient.showcase = i == 0;
      if (patient.special == Special::CodeZero) patient.code = 0;
      else if (patient.special == Special::Supplier) patient.code = -(++suppliers);
      else patient.code = nextCode += random_.Percent(5) ? random_.Between(2, 4) : 1;  // gaps of deleted patients
      WritePatient(patient);
      if (patient.special == Special::Supplier) {
        WriteSupplierMovements(patient);
      } else if (patient.special != Special::CodeZero) {
        std::vector<Folder> folders = WriteFolders(patient);
        if (images_) WriteImages(patient, folders);
      }
      // Expenses of the practice itself: patient and folder 0.
      if (i == 0 || random_.Percent(5)) WriteGeneralMovement();
    }

    CloseTable(patients_, summary_.patientTable);
    CloseTable(folders_, folderFile);
    CloseTable(clinical_, clinicalFile);
    CloseTable(movements_, movementFile);
    if (images_) CloseTable(images_, imageFile);
  }

  void WritePatient(Patient& patient) {
    Row row(kPatientColumns);
    row[kPatCode] = patient.code;
    ++summary_.patients;
    if (patient.special == Special::Supplier) {
      static const char* const kSuppliers[] = {"Dental Depot S.r.l.", "Lab. Odontotecnico Bianchi",
                                               "Forniture Medicali Sud", "Henry & Co. S.p.A."};
      patient.surname = kSuppliers[random_.Below(4)];
      row[kPatSurname] = patient.surname;
      row[kPatVatNumber] = Digits(random_, 11);
      row[kPatAddress] = std::string(random_.Pick(Streets())) + " " + std::to_string(random_.Between(1, 200));
      const Town& town = random_.Pick(Towns());
      row[kPatCity] = town.name;
      row[kPatCap] = town.cap;
      row[kPatProvince] = town.provincia;
      row[kPatPhone] = "0" + std::to_string(random_.Between(2, 99)) + " " + Digits(random_, 7);
      row[kPatInserted] = DateValue(DayNumber(1995, 1, 1) + random_.Below(5000));
      patients_->Append(row);
      return;
    }
    if (patient.special == Special::CodeZero) {
      patient.surname = "PAZIENTE GENERICO";
      row[kPatSurname] = patient.surname;
      row[kPatNotes] = "Scheda di servizio per le prestazioni senza paziente";
      patients_->Append(row);
      return;
    }

    const bool female = random_.Percent(52);
    patient.surname = patient.special == Special::NoSurname ? "" : random_.Pick(Surnames());
    patient.name = random_.Percent(2) ? "" : random_.Pick(female ? FemaleNames() : MaleNames());
    const Town& town = random_.Pick(Towns());
    const int birthYear = random_.Between(1925, 2008);
    const int birthMonth = random_.Between(1, 12);
    const int birthDay = random_.Between(1, 28);
    const bool birthKnown = !random_.Percent(5);

    row[kPatSurname] = TextOrNull(patient.surname);
    row[kPatName] = TextOrNull(patient.name);
    row[kPatTitle] = random_.Percent(20) ? Variant()
                     : random_.Percent(10) ? Variant(female ? "Dott.ssa" : "Dott.")
                                           : Variant(female ? "Sig.ra" : "Sig.");
    row[kPatSex] = female ? "F" : "M";
    row[kPatBirthDate] = birthKnown ? DateValue(DayNumber(birthYear, birthMonth, birthDay)) : Variant();
    row[kPatBirthPlace] = random_.Percent(30) ? Variant() : Variant(random_.Pick(Towns()).name);
    row[kPatAddress] = random_.Percent(3) ? Variant()
                                          : Variant(std::string(random_.Pick(Streets())) + " " +
                                                    std::to_string(random_.Between(1, 150)));
    row[kPatCity] = town.name;
    row[kPatCap] = random_.Percent(3) ? Variant() : Variant(town.cap);
    row[kPatProvince] = town.provincia;
    row[kPatCf] = random_.Percent(8) || !birthKnown || patient.surname.empty()
                      ? Variant()
                      : Variant(CodiceFiscale(patient.surname, patient.name, birthYear, birthMonth, birthDay,
                                              female, town.belfiore));
    row[kPatVatNumber] = random_.Percent(5) ? Variant(Digits(random_, 11)) : Variant();
    patient.phone = random_.Percent(10) ? "" : "0" + std::to_string(random_.Between(2, 99)) + " " + Digits(random_, 7);
    row[kPatPhone] = TextOrNull(patient.phone);
    row[kPatWorkPhone] = random_.Percent(20) ? Variant("0" + std::to_string(random_.Between(2, 99)) + " " +
                                                       Digits(random_, 6))
                                             : Variant();
    row[kPatMobile] = random_.Percent(60) ? Variant("3" + Digits(random_, 2) + " " + Digits(random_, 7)) : Variant();
    row[kPatFax] = random_.Percent(3) ? Variant("0" + Digits(random_, 2) + " " + Digits(random_, 6)) : Variant();
    static const char* const kMailHosts[] = {"libero.it", "gmail.com", "tiscali.it", "alice.it", "virgilio.it"};
    row[kPatEmail] = random_.Percent(25) && !patient.surname.empty()
                         ? Variant(MailName(patient.name) + "." + MailName(patient.surname) + "@" +
                                   kMailHosts[random_.Below(5)])
                         : Variant();
    row[kPatProfession] = random_.Percent(40) ? Variant() : Variant(random_.Pick(Professions()));

    // Minors are billed to a parent; the showcase patient too, with the parent's name left empty.
    if (patient.showcase || birthYear > 1996 || random_.Percent(5)) {
      const bool sameSurname = random_.Percent(80);
      const std::string parentSurname = sameSurname && !patient.surname.empty() ? patient.surname
                                                                                : random_.Pick(Surnames());
      const bool parentFemale = random_.Percent(50);
      const std::string parentName = random_.Pick(parentFemale ? FemaleNames() : MaleNames());
      row[kPatSurnameF] = parentSurname;
      row[kPatNameF] = patient.showcase ? Variant() : Variant(parentName);
      row[kPatAddressF] = random_.Percent(70) ? row[kPatAddress] : Variant(std::string(random_.Pick(Streets())) + " 1");
      row[kPatCityF] = town.name;
      row[kPatCapF] = town.cap;
      row[kPatProvinceF] = town.provincia;
      row[kPatCfF] = random_.Percent(20) ? Variant()
                                         : Variant(CodiceFiscale(parentSurname, parentName, random_.Between(1950, 1980),
                                                                 random_.Between(1, 12), random_.Between(1, 28),
                                                                 parentFemale, town.belfiore));
    }
    row[kPatCassa] = random_.Percent(30) ? Variant()
                     : random_.Percent(15) ? Variant("1")
                                           : Variant(random_.Percent(80) ? "01" : "02");
    row[kPatBadge] = random_.Percent(30) && !patient.showcase ? Variant("PR" + Digits(random_, 6)) : Variant();
    row[kPatSms] = random_.Percent(40) ? Variant() : Variant(random_.Percent(65) ? "1" : "0");
    row[kPatPrivacy] = random_.Percent(20) ? Variant() : Variant(random_.Percent(75));
    const int inserted = random_.Percent(3) ? 0 : DayNumber(1990, 1, 1) + random_.Below(7300);
    row[kPatInserted] = DateValue(inserted);
    if (inserted != 0 && !random_.Percent(10)) {
      const double minutes = random_.Between(8 * 60, 20 * 60 - 1);
      row[kPatModified] = TDateTime(inserted + random_.Below(2000) + minutes / (24 * 60));
    }
    row[kPatFamilyDoctor] = random_.Percent(30) ? Variant("Dott. " + std::string(random_.Pick(Surnames())))
                                                : Variant();
    row[kPatBalance] = random_.Percent(50) ? Variant() : Variant(Cents(random_.Between(-20000, 80000)));
    if (random_.Percent(15)) {
      std::string note = random_.Pick(AnamnesisNotes());
      if (random_.Percent(15)) {
        // Long enough to leave the record for the blob file.
        for (int k = 0; k < 6; ++k) note += ". Paziente ansioso, preferisce appuntamenti al mattino";
      }
      row[kPatNotes] = note;
    }
    if (options_.withPictures && (patient.showcase || random_.Percent(8))) {
      const int kind = random_.Below(3);
      const RgbImage image = DrawToothPicture(random_, pictureWidth_, pictureHeight_, kind == 1);
      const int ppm = kPixelsPerMetre[random_.Below(3)];
      row[kPatPhoto] = kind == 0   ? EncodeBmp24(image, ppm)
                       : kind == 1 ? EncodeBmp8(image, ppm)
                                   : EncodeJpeg(image, 85, JfifMarker::DotsPerInch, 96, 96);
      ++summary_.patientPhotos;
    }
    if (!patient.surname.empty() && patient.code > 0) {
      ++summary_.importablePatients;
      agendaPatients_.push_back(patient);
    }
    patients_->Append(row);
  }

  std::vector<Folder> WriteFolders(const Patient& patient) {
    const int mean = options_.foldersPerPatient;
    int count = random_.Percent(3) ? 0 : random_.Between(1, std::max(1, 2 * mean - 1));
    if (patient.showcase) count = std::max(count, 3);
    if (patient.special == Special::NoSurname) count = 1;
    std::vector<Folder> folders;
    for (int number = 1; number <= count; ++number) {
      folders.push_back(WriteFolder(patient, number, patient.showcase && number <= 3 ? number : 0));
    }
    return folders;
  }

  // showcase 1: every edge case of clinical rows and movements; 2: in lire, billed by due dates,
  // no opening date; 3: no rows at all but stored totals.
  Folder WriteFolder(const Patient& patient, int number, int showcase) {
    Folder folder;
    folder.number = number;
    folder.lire = showcase == 2 || (showcase == 0 && random_.Permille(lirePermille_));
    // The rows keep to the folder's time (lire before 2002) even when its opening date is missing.
    folder.rowsFrom = folder.lire ? DayNumber(1992, 1, 1) + random_.Below(3650) : DayNumber(2002, 1, 1) + random_.Below(3800);
    folder.opened = showcase == 2 || (showcase == 0 && random_.Percent(4)) ? 0 : folder.rowsFrom;
    static const char* const kDoctors[] = {"1", "2", "12", "3", "123"};
    folder.doctor = random_.Percent(15) ? "" : kDoctors[random_.Weighted({40, 30, 10, 15, 5})];
    folder.dueDates = showcase == 2 || (showcase == 0 && random_.Percent(10));
    const int sconto = showcase == 1 ? 10 : random_.Percent(70) ? 0 : 5 * random_.Between(1, 4);
    const Currency discountAmount = random_.Percent(80) ? Currency() : Amount(100 * 5 * random_.Between(1, 10), folder.lire);
    const bool ortho = random_.Percent(10);

    // Clinical rows first: the folder row carries their totals.
    Currency estimate, discounted, done;
    int clinicalCount = random_.Below(2 * options_.clinicalRowsPerFolder + 1);
    if (showcase == 1) clinicalCount = std::max(clinicalCount, 8);
    if (showcase == 3) clinicalCount = 0;
    for (int k = 0; k < clinicalCount; ++k) {
      WriteClinicalRow(patient, folder, k, showcase == 1 ? k : -1, sconto, ortho, estimate, discounted, done);
    }

    Currency payments, invoiced;
    int lastPayment = 0;
    int movementCount = random_.Below(2 * options_.movementsPerFolder + 1);
    if (showcase == 1) movementCount = 13;
    if (showcase == 3) movementCount = 0;
    for (int k = 0; k < movementCount; ++k) {
      WriteMovement(patient, folder, showcase == 1 ? k : -1, payments, invoiced, lastPayment);
    }

    Row row(kFolderColumns);
    row[kFolCode] = patient.code;
    row[kFolNumber] = number;
    row[kFolOpened] = DateValue(folder.opened);
    static const char* const kDescriptions[] = {"Conservativa", "Protesi", "Igiene e prevenzione", "Implantologia",
                                                "Piano di cura"};
    row[kFolDescription] = ortho ? Variant("Ortodonzia")
                                 : random_.Percent(20) ? Variant() : Variant(kDescriptions[random_.Below(5)]);
    row[kFolDoctor] = TextOrNull(folder.doctor);
    row[kFolCashBank] = showcase == 1 ? Variant("5")
                        : random_.Percent(50) ? Variant()
                                              : Variant(random_.Percent(70) ? "1" : "05");
    row[kFolGiroBank] = random_.Percent(90) ? Variant() : Variant("2");
    row[kFolAccount] = random_.Percent(60) ? Variant() : Variant(random_.Percent(50) ? "3" : "RC");
    // Stored totals are mostly right; some are stale, some missing, as the import recomputes them.
    Currency storedEstimate = showcase == 3 ? Amount(50000, folder.lire) : estimate;
    if (showcase == 0 && random_.Percent(10)) storedEstimate = storedEstimate + Amount(8000, folder.lire);
    row[kFolEstimate] = showcase == 0 && random_.Percent(3) ? Variant() : Variant(storedEstimate);
    row[kFolDiscount] = sconto;
    row[kFolDiscountAmount] = discountAmount;
    row[kFolDiscounted] = random_.Percent(3) ? Variant() : Variant(discounted);
    row[kFolDone] = random_.Percent(3) ? Variant() : Variant(done);
    row[kFolAccrued] = random_.Percent(20) ? Variant() : Variant(done);
    row[kFolPayments] = payments;
    row[kFolInvoiced] = invoiced;
    row[kFolPaymentDate] = random_.Percent(10) ? Variant() : DateValue(lastPayment);
    row[kFolBalance] = random_.Percent(10) ? Variant() : Variant(done - payments);
    row[kFolDueDates] = folder.dueDates ? Variant("1") : random_.Percent(10) ? Variant() : Variant("0");
    static const char* const kDisabled[] = {"0", "1", "", "S", "N"};
    row[kFolDisabled] = showcase == 1   ? Variant("1")
                        : showcase == 2 ? Variant("S")
                                        : Variant(kDisabled[random_.Weighted({60, 20, 10, 5, 5})]);
    row[kFolCurrency] = folder.lire ? (random_.Percent(90) ? Variant("L") : Variant()) : Variant("E");
    row[kFolHeading] = random_.Percent(5) ? Variant("Spett.le " + patient.surname + " " + patient.name) : Variant();
    // Anamnesis: only a patient's first folder is read. The showcase has no note and Anam 3 = 1.
    if (showcase == 1) {
      row[kFolAnam1] = 0;
      row[kFolAnam2] = 2;
      row[kFolAnam3] = 1;
      row[kFolAnam4] = 0;
    } else {
      if (random_.Percent(20)) row[kFolAnamnesisNote] = random_.Pick(AnamnesisNotes());
      for (int a = kFolAnam1; a <= kFolAnam4; ++a) {
        const int pick = random_.Weighted({50, 10, 25, 15});
        row[a] = pick == 3 ? Variant() : Variant(pick);
      }
    }
    row[kFolClosed] = random_.Percent(15) && folder.opened != 0 ? DateValue(folder.opened + random_.Below(900)) : Variant();
    folders_->Append(row);
    ++summary_.folders;
    return folder;
  }

  // forced >= 0 is the showcase row of that position: 0 tooth "0", 1 struck out (Stato "1"),
  // 2 Progressivo 7, 3 tooth "ab", 4 done without DataFatto, 5 no price, 6 done and unpriced,
  // 7 priced.
  void WriteClinicalRow(const Patient& patient, const Folder& folder, int index, int forced, int sconto, bool ortho,
                        Currency& estimate, Currency& discounted, Currency& done) {
    const Treatment& treatment = ortho ? random_.Pick(OrthodonticTreatments()) : random_.Pick(GeneralTreatments());
    Row row(kClinicalColumns);
    row[kClinCode] = patient.code;
    row[kClinFolder] = folder.number;

    std::string tooth = treatment.perTooth ? std::to_string(random_.Pick(std::span<const int>(kTreatmentPerToothTeeth))) : "0";
    if (random_.Percent(2)) tooth = random_.Choose<const char*>({"ab", "sup", "inf", "gl"});
    if (forced == 0) tooth = "0";
    if (forced == 3) tooth = "ab";
    row[kClinTooth] = random_.Percent(1) && forced < 0 ? Variant() : Variant(tooth);
    row[kClinTreatment] = treatment.code;
    row[kClinAuto] = index + 1;
    int sequence = random_.Percent(85) ? 0 : random_.Percent(80) ? random_.Between(1, 3) : 7;
    if (forced == 2) sequence = 7;
    row[kClinSequence] = sequence;
    row[kClinDescription] = random_.Percent(5) ? std::string(treatment.description) + " (rifacimento)"
                                               : std::string(treatment.description);
    const int base = folder.rowsFrom;
    const int date = random_.Percent(3) && forced < 0 ? 0 : base + random_.Below(400);
    row[kClinDate] = DateValue(date);

    const int cents = treatment.euroCents * random_.Between(90, 110) / 100 / 100 * 100;
    const bool priceMissing = (forced < 0 && random_.Percent(2)) || forced == 5;
    const Currency price = priceMissing ? Currency() : Amount(cents, folder.lire);
    row[kClinPrice] = priceMissing ? Variant() : Variant(price);
    // Unpriced rows (PrezzoSC 0) get their share from the import.
    const int pricing = forced == 6 ? 0 : forced == 7 ? 1 : random_.Weighted({55, 40, 5});
    const Currency share = pricing == 1 ? Discounted(price, sconto, folder.lire) : Currency();
    row[kClinDiscounted] = pricing == 2 ? Variant() : Variant(share);
    static const int kDone[] = {1, 0, 2, -1};
    int fatto = kDone[random_.Weighted({55, 35, 5, 5})];
    if (forced == 4 || forced == 6) fatto = 1;
    if (forced == 1) fatto = 0;
    row[kClinDone] = fatto < 0 ? Variant() : Variant(fatto);
    if (fatto == 1 && forced != 4 && random_.Percent(70) && date != 0) row[kClinDoneDate] = DateValue(date + random_.Below(60));
    const int state = forced == 1 ? 1 : forced >= 0 ? 0 : random_.Weighted({85, 8, 7});
    row[kClinState] = state == 0 ? Variant("0") : state == 1 ? Variant("1") : Variant();
    row[kClinConvention] = random_.Percent(15) ? Variant() : Variant(random_.Percent(95) ? "0" : "1");
    row[kClinDoctor] = TextOrNull(folder.doctor);
    row[kClinCurrency] = random_.Percent(5) ? Variant() : Variant(folder.lire ? "L" : "E");
    static const char* const kSurfaces[] = {"O", "MO", "DO", "MOD", "V"};
    row[kClinSurfaces] = std::string(treatment.code).rfind("CONS", 0) == 0 ? Variant(kSurfaces[random_.Below(5)]) : Variant();
    row[kClinNote] = random_.Percent(5) ? Variant("Da ricontrollare") : Variant();
    clinical_->Append(row);
    ++summary_.clinicalRows;

    if (state != 1) {
      estimate += price;
      const Currency rowShare = share == Currency() ? Discounted(price, sconto, folder.lire) : share;
      discounted += rowShare;
      if (fatto == 1) done += rowShare;
    }
  }

  // Kinds 0 and 8 are payments on account, 1, 7 and 9 invoices and receipts, 10 a reminder that
  // the import leaves out; the others are expenses, refunds, credit notes and reversals.
  // forced >= 0 is the showcase movement of that position: kinds 0 to 10 in turn, then kind 0
  // with account "3", then kind 8 with ImportoRA 10.00 and ImportoIVA 20.00.
  void WriteMovement(const Patient& patient, const Folder& folder, int forced, Currency& payments, Currency& invoiced,
                     int& lastPayment) {
    int kind = random_.Weighted({30, 20, 8, 8, 7, 4, 4, 6, 5, 4, 4});
    if (forced >= 0) kind = forced <= 10 ? forced : forced == 11 ? 0 : 8;
    Row row(kMovementColumns);
    row[kMovCode] = patient.code;
    row[kMovFolder] = folder.number;
    const int base = folder.rowsFrom;
    const int date = random_.Percent(2) && forced < 0 ? 0 : base + random_.Below(500);
    row[kMovDate] = DateValue(date);
    row[kMovKind] = kind;
    static const char* const kDescriptions[] = {
        "Acconto", "Fattura n. %d", "Rata in scadenza", "Spesa anticipata", "Rimborso", "Nota di credito",
        "Storno", "Ricevuta n. %d", "Acconto su fattura", "Ricevuta fiscale n. %d", "Promemoria preventivo"};
    const bool numbered = kind == 1 || kind == 7 || kind == 9;
    if (numbered) ++invoiceNumber_;
    row[kMovDescription] = Format(kDescriptions[kind], invoiceNumber_);
    const Currency amount = Amount(500 * random_.Between(4, 300), folder.lire);
    const bool amountMissing = forced < 0 && random_.Percent(2);
    row[kMovAmount] = amountMissing ? Variant() : Variant(amount);
    if (forced == 12) {
      row[kMovWithholding] = Cents(1000);
      row[kMovVat] = Cents(2000);
    } else if (kind == 1 || kind == 7 || kind == 8 || kind == 9) {
      row[kMovWithholding] = random_.Percent(20) ? Variant(Discounted(amount, 80, folder.lire)) : Variant(Currency());
      row[kMovVat] = random_.Percent(30) ? Variant() : Variant(random_.Percent(20) ? Discounted(amount, 78, folder.lire) : Currency());
    }
    row[kMovCurrency] = random_.Percent(5) ? Variant() : Variant(folder.lire && !random_.Percent(5) ? "L" : "E");
    static const char* const kAccounts[] = {"3", "RC", "CG", "12", "R1"};
    row[kMovAccount] = forced == 11 ? Variant("3")
                       : forced >= 0 || random_.Percent(50) ? Variant()
                                                            : Variant(kAccounts[random_.Below(5)]);
    row[kMovCashBank] = random_.Percent(50) ? Variant() : Variant(random_.Percent(80) ? "1" : "5");
    row[kMovGiroBank] = random_.Percent(90) ? Variant() : Variant("2");
    row[kMovDoctor] = TextOrNull(folder.doctor);
    row[kMovPaid] = random_.Percent(20) && forced < 0 ? Variant() : Variant(random_.Percent(50) ? "1" : "0");
    row[kMovDue] = random_.Percent(20) ? Variant() : Variant(random_.Percent(85) ? "0" : "1");
    row[kMovInvoiceNumber] = numbered ? Variant(invoiceNumber_) : Variant();
    row[kMovDueDate] = (kind == 2 || folder.dueDates) && date != 0 ? DateValue(date + 30 * random_.Between(1, 6)) : Variant();
    static const char* const kPayments[] = {"Contanti", "Assegno", "Bonifico", "Bancomat", "Carta di credito"};
    row[kMovPayment] = random_.Percent(30) ? Variant() : Variant(kPayments[random_.Below(5)]);
    row[kMovPrinted] = random_.Percent(30) ? Variant() : Variant(random_.Percent(60));
    row[kMovNote] = random_.Percent(5) ? Variant("Pagamento dilazionato") : Variant();
    movements_->Append(row);
    ++summary_.movements;

    if (!amountMissing) {
      if (kind == 0 || kind == 8) {
        payments += amount;
        lastPayment = std::max(lastPayment, date);
      } else if (kind == 1 || kind == 7 || kind == 9) {
        invoiced += amount;
      }
    }
  }

  void WriteSupplierMovements(const Patient& supplier) {
    const int count = random_.Between(1, 3);
    for (int k = 0; k < count; ++k) {
      Row row(kMovementColumns);
      row[kMovCode] = supplier.code;
      row[kMovFolder] = 0;
      row[kMovDate] = DateValue(DayNumber(2003, 1, 1) + random_.Below(3000));
      row[kMovKind] = random_.Percent(50) ? 5 : 6;
      row[kMovDescription] = "Fattura fornitore " + supplier.surname;
      row[kMovAmount] = Cents(100 * random_.Between(50, 3000));
      row[kMovCurrency] = "E";
      row[kMovAccount] = "CG";
      movements_->Append(row);
      ++summary_.movements;
    }
  }

  void WriteGeneralMovement() {
    static const char* const kExpenses[] = {"Affitto studio", "Materiale di consumo", "Manutenzione riunito",
                                            "Utenze", "Cancelleria"};
    Row row(kMovementColumns);
    row[kMovCode] = 0;
    row[kMovFolder] = 0;
    row[kMovDate] = DateValue(DayNumber(1998, 1, 1) + random_.Below(5000));
    row[kMovKind] = random_.Between(2, 6);
    row[kMovDescription] = kExpenses[random_.Below(5)];
    const bool lire = random_.Permille(lirePermille_);
    row[kMovAmount] = Amount(100 * random_.Between(20, 2000), lire);
    row[kMovCurrency] = lire ? "L" : "E";
    row[kMovAccount] = random_.Percent(50) ? Variant("CG") : Variant();
    row[kMovPaid] = "1";
    movements_->Append(row);
    ++summary_.movements;
    ++summary_.generalMovements;
  }

  // ---- images

  struct PictureText {
    std::string plain;  // the picture folder's stored form, then the relative path
    std::string alias;  // ':' alias ':' rest
  };

  std::string StoredFolder() const {
    return options_.storedPictureFolder.empty() ? molvera::fs::Utf8Path(summary_.pictureFolder) : options_.storedPictureFolder;
  }

  // Radiographs lie in foto/rx, photos in foto/<year>.
  PictureText WritePicture(const Patient& patient, int serial, PictureKind kind, int year) {
    const RgbImage image = DrawToothPicture(random_, pictureWidth_, pictureHeight_, kind == PictureKind::Bmp8);
    Bytes bytes;
    switch (kind) {
      case PictureKind::JpegDpi: {
        const int dpi = kDotsPerInch[random_.Below(3)];
        bytes = EncodeJpeg(image, 85, JfifMarker::DotsPerInch, dpi, dpi);
        break;
      }
      case PictureKind::JpegDpcm: {
        const int dpcm = kDotsPerCm[random_.Below(3)];
        bytes = EncodeJpeg(image, 85, JfifMarker::DotsPerCm, dpcm, dpcm);
        break;
      }
      case PictureKind::JpegPlain: bytes = EncodeJpeg(image, 85, JfifMarker::None, 0, 0); break;
      case PictureKind::Bmp24: bytes = EncodeBmp24(image, kPixelsPerMetre[random_.Below(3)]); break;
      case PictureKind::Bmp8: bytes = EncodeBmp8(image, kPixelsPerMetre[random_.Below(3)]); break;
    }
    const bool bitmap = kind == PictureKind::Bmp24 || kind == PictureKind::Bmp8;
    const std::string name = std::to_string(patient.code) + "_" + std::to_string(serial) + (bitmap ? ".bmp" : ".jpg");
    const std::string sub = kind == PictureKind::Bmp8 ? "rx" : std::to_string(year);
    WriteBytes(summary_.pictureFolder / sub / name, std::string(bytes.begin(), bytes.end()));
    ++summary_.pictureFiles;

    PictureText text;
    if (options_.storedPictureFolder.empty()) text.plain = molvera::fs::Utf8Path(summary_.pictureFolder / sub / name);
    else text.plain = options_.storedPictureFolder + "\\" + sub + "\\" + name;
    text.alias = kind == PictureKind::Bmp8 ? ":RADIOGRAFIE:" + name : ":ARCHIVIO:" + sub + "\\" + name;
    return text;
  }

  void WriteImages(const Patient& patient, const std::vector<Folder>& folders) {
    int count = random_.Below(2 * options_.imagesPerPatient + 1);
    if (patient.showcase) count = std::max(count, 5);
    for (int k = 0; k < count; ++k) {
      // The showcase's first five rows: every picture kind and path form, and the folder numbers
      // "Cartella" gives (folder + 1, 1, 0, null, 3).
      PictureKind kind;
      int form;  // 0 plain, 1 alias
      Variant cartella;
      if (patient.showcase && k < 5) {
        static const PictureKind kKinds[] = {PictureKind::JpegDpi, PictureKind::JpegDpcm, PictureKind::Bmp8,
                                             PictureKind::Bmp24, PictureKind::JpegPlain};
        kind = kKinds[k];
        form = k == 1 || k == 2 ? 1 : 0;
        cartella = k == 0 ? Variant(folders[0].number + 1) : k == 1 ? Variant(1) : k == 2 ? Variant(0)
                   : k == 3 ? Variant() : Variant(3);
      } else {
        kind = static_cast<PictureKind>(random_.Weighted({40, 10, 10, 20, 20}));
        form = random_.Percent(kind == PictureKind::Bmp8 ? 70 : 40) ? 1 : 0;
        if (!folders.empty() && random_.Percent(80)) cartella = folders[random_.Below(static_cast<int>(folders.size()))].number + 1;
        else if (const int pick = random_.Below(3); pick < 2) cartella = 1 - pick;  // 1 or 0; else null
      }
      const int date = DayNumber(1998, 1, 1) + random_.Below(5000);
      const PictureText text = WritePicture(patient, k + 1, kind, DecodeDateTime(TDateTime(date)).year);
      const std::string& stored = form == 1 ? text.alias : text.plain;
      if (stored.size() > 255) {
        throw Error("Il percorso dell'immagine " + stored +
                    " supera i 255 caratteri della colonna IMMAGINE: scegliere una cartella più corta.");
      }
      Row row(kImageColumns);
      row[kImgCode] = patient.code;
      row[kImgFolder] = cartella;
      row[kImgPath] = stored;
      row[kImgTooth] = random_.Percent(30) ? Variant() : random_.Percent(20) ? Variant("0")
                       : Variant(std::to_string(random_.Pick(std::span<const int>(kTreatmentPerToothTeeth))));
      const bool radiograph = kind == PictureKind::Bmp8;
      row[kImgDescription] = radiograph ? "Radiografia endorale" : random_.Percent(50) ? "Foto intraorale" : "Foto del sorriso";
      row[kImgDate] = DateValue(date);
      row[kImgKind] = radiograph ? "RX" : "FOTO";
      row[kImgNote] = random_.Percent(10) ? Variant("Prima della terapia") : Variant();
      images_->Append(row);
      ++summary_.imageRows;
      if (!patient.surname.empty()) ++summary_.importableImageRows;
    }
  }

  // The imaging program's folder: the automatic save path and two aliases of the picture folder,
  // one of them with its final separator.
  void WriteImagingSettings() {
    const std::string folder = StoredFolder();
    const bool windows = !options_.storedPictureFolder.empty();
    const std::string rx = windows ? folder + "\\rx\\" : molvera::fs::Utf8Path(summary_.pictureFolder / "rx");
    WriteIni(summary_.imagingFolder / "foto.ini",
             {"[Generale]", "Lingua=ITA", "", "[Auto Save]", "path=" + folder, "formato=jpg", "", "[Alias 1]",
              "unita=", "", "[Alias 2]", "unita="});
    WriteIni(summary_.imagingFolder / "alias.ini", {"[Alias]", ":ARCHIVIO:=" + folder, ":RADIOGRAFIE:=" + rx});
  }

  // ---- agendas

  void WriteAgendas() {
    summary_.agendaIni = root_ / "agenda.ini";
    const fs::path first = root_ / "agenda" / "agenda1.db";
    const fs::path second = root_ / "agende" / "igiene.db";
    WriteAgendaBook(first, std::max(20, std::min(options_.patients, 20000)), true);
    WriteAgendaBook(second, std::max(10, std::min(options_.patients / 3, 10000)), false);
    // One entry by bare name (read from the "agenda" folder), one by full path.
    WriteIni(summary_.agendaIni, {"[Agenda]", "Agenda1=agenda1.db", "Igiene=" + molvera::fs::Utf8Path(second), "", "[Opzioni]",
                                  "Inizio=08.00", "Fine=19.30"});
  }

  // Appointments on working days, in distinct half-hour slots; the first book also holds one
  // slot booked twice, which the target's key (date, time) refuses.
  void WriteAgendaBook(const fs::path& file, int rows, bool withDoubleBooking) {
    auto table = OpenTable(file, AgendaFields());
    int day = DayNumber(2012, 1, 9);
    int slot = random_.Below(3);
    Row previous;
    for (int k = 0; k < rows; ++k) {
      if (slot > 22) {
        do ++day; while (day % 7 == 0 || day % 7 == 1);  // day 0 was a Saturday
        slot = random_.Below(3);
      }
      Row row(kAgendaColumns);
      row[kAgDate] = DateValue(day);
      row[kAgTime] = EncodeTime(8 + slot / 2, slot % 2 * 30, 0);
      const int duration = 30 * random_.Between(1, 3);
      row[kAgDuration] = duration;
      if (!agendaPatients_.empty() && !random_.Percent(10)) {
        const Patient& p = agendaPatients_[static_cast<std::size_t>(random_.Below(static_cast<int>(agendaPatients_.size())))];
        row[kAgCode] = p.code;
        row[kAgPatient] = (p.surname + " " + p.name).substr(0, 40);
        row[kAgPhone] = TextOrNull(p.phone);
      } else {
        row[kAgCode] = 0;
        row[kAgPatient] = std::string(random_.Pick(Surnames())) + " (nuovo)";
        row[kAgPhone] = "3" + Digits(random_, 2) + " " + Digits(random_, 7);
      }
      row[kAgDescription] = random_.Percent(20) ? Variant("Prima visita") : Variant(random_.Pick(GeneralTreatments()).description);
      row[kAgDoctor] = random_.Percent(50) ? "1" : "2";
      row[kAgState] = random_.Percent(80) ? 1 : 0;
      row[kAgColour] = random_.Choose({0xFF8080, 0x80FF80, 0x8080FF, 0xFFFFFF});
      row[kAgNote] = random_.Percent(15) ? Variant("Portare le radiografie") : Variant();
      table->Append(row);
      ++summary_.agendaRows;
      if (withDoubleBooking && k == 2) {
        Row twin = row;
        twin[kAgNote] = "Seconda poltrona";
        twin[kAgDescription] = "Urgenza (stessa ora)";
        table->Append(twin);
        ++summary_.agendaRows;
      }
      slot += duration / 30 + random_.Below(2);
    }
    CloseTable(table, file);
    summary_.agendaBooks.push_back(file);
  }

  const SamplePracticeOptions& options_;
  SampleRandom random_;
  fs::path root_;
  SamplePracticeSummary summary_;
  int lirePermille_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int invoiceNumber_ = 0;
  std::set<fs::path> createdFolders_;
  std::vector<Patient> agendaPatients_;
  std::unique_ptr<TableWriter> patients_, folders_, clinical_, movements_, images_;
};

void CheckOptions(const SamplePracticeOptions& o) {
  auto fail = [](const std::string& text) { throw Error("Opzioni del generatore non valide: " + text); };
  if (o.patients < 0 || o.patients > 1000000) fail("il numero di pazienti deve essere tra 0 e 1.000.000");
  if (o.foldersPerPatient < 0 || o.foldersPerPatient > 100 || o.clinicalRowsPerFolder < 0 ||
      o.clinicalRowsPerFolder > 1000 || o.movementsPerFolder < 0 || o.movementsPerFolder > 1000 ||
      o.imagesPerPatient < 0 || o.imagesPerPatient > 100) {
    fail("le medie di cartelle, righe, movimenti e immagini devono essere tra 0 e 100 (1000 per le righe)");
  }
  if (o.tableVersion != 50 && o.tableVersion != 70) fail("le tabelle si scrivono nella versione 50 o 70");
  if (o.pictureScale < 1 || o.pictureScale > 64) fail("la scala delle immagini deve essere tra 1 e 64");
  if (!(o.lireShare >= 0.0 && o.lireShare <= 1.0)) fail("la quota in lire deve essere tra 0 e 1");
}

}  // namespace

SamplePracticeSummary GenerateSamplePractice(const std::filesystem::path& root, const SamplePracticeOptions& options) {
  CheckOptions(options);
  if (root.empty()) throw Error("Indicare la cartella in cui creare lo studio di prova.");
  return Generator(root, options).Run();
}

std::string DescribeSummary(const SamplePracticeSummary& s) {
  std::string text;
  auto line = [&](const std::string& label, const std::string& value) { text += label + ": " + value + "\n"; };
  line("Studio di prova", molvera::fs::Utf8Path(s.root));
  line("Pazienti", std::to_string(s.patients) + " (importabili " + std::to_string(s.importablePatients) + ")");
  line("Cartelle", std::to_string(s.folders));
  line("Righe cliniche", std::to_string(s.clinicalRows));
  line("Movimenti contabili", std::to_string(s.movements) + " (generali " + std::to_string(s.generalMovements) + ")");
  line("Immagini", std::to_string(s.imageRows) + " righe, " + std::to_string(s.pictureFiles) + " file, " +
                       std::to_string(s.patientPhotos) + " foto in anagrafica");
  line("Listini", std::to_string(s.priceLists.size()) + " (" + std::to_string(s.priceListRows) + " righe)");
  line("Agende", std::to_string(s.agendaBooks.size()) + " (" + std::to_string(s.agendaRows) + " appuntamenti)");
  line("File pazienti", molvera::fs::Utf8Path(s.patientTable));
  line("Cartella del programma immagini", molvera::fs::Utf8Path(s.imagingFolder));
  line("File scritti", std::to_string(s.files.size()));
  return text;
}

}  // namespace molvera::tools
