#include "import/walk/ImageImport.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <string_view>

#include "import/walk/DropReport.h"
#include "import/rules/FieldRules.h"
#include "import/rules/PictureRule.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/PictureDecoder.h"
#include "platform/Text.h"
#include "target/dbNameUtils.h"

namespace molvera {
namespace {

constexpr const char* kTable = "Immagini";
// Enough fresh numbers to find a free name in any folder a practice fills.
constexpr int kNameAttempts = 1000;

Bytes ReadFileBytes(const std::string& path) {
  if (!fs::FileExists(path)) throw Error("File dell'immagine non trovato: " + path);
  std::ifstream in(fs::ToHostPath(path), std::ios::binary);
  if (!in) throw Error("Impossibile leggere il file dell'immagine " + path);
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("Impossibile leggere il file dell'immagine " + path);
  return data;
}

// The source row's "Cartella" as text, so a report line says which folder the picture was for.
std::string ImageFolderText(paradox::TSourceDataSet& source) {
  try {
    if (paradox::TField* f = source.FindField("Cartella")) return f->AsString();
  } catch (...) {
  }
  return std::string();
}

std::string SourcePictureText(paradox::TSourceDataSet& source) {
  try {
    if (paradox::TField* f = source.FindField("IMMAGINE")) return f->AsString();
  } catch (...) {
  }
  return std::string();
}

void ReportImageRowDropped(ImportContext& ctx, const std::string& reason) {
  ++ctx.counts.rowsDropped;
  ctx.observer.RowDropped(ctx.patient, kTable, ImageFolderText(ctx.source.QueryImg), reason);
}

std::uint16_t DpiOrDefault(int dpi) { return dpi > 0 ? static_cast<std::uint16_t>(dpi) : kDefaultImageDpi; }

}  // namespace

ImageSettings ReadImageSettings(ImportContext& ctx) {
  if (!ctx.IB_IMPIMG) {
    if (!ctx.IBDatabaseConfig) return ImageSettings{};
    auto dataset = std::make_shared<ib::TIBDataSet>();
    dataset->Database = ctx.IBDatabaseConfig;
    dataset->Transaction = ctx.IBDatabaseConfig->DefaultTransaction;
    dataset->SelectSQL = {"select * from IMP_IMMAGINI"};
    ctx.IB_IMPIMG = dataset;
  }
  return ReadImageSettings(*ctx.IB_IMPIMG);
}

ImageSettings ReadImageSettings(ib::TIBDataSet& IB_IMPIMG) {
  if (!IB_IMPIMG.Active()) IB_IMPIMG.Open();
  IB_IMPIMG.First();
  ImageSettings settings;
  if (IB_IMPIMG.Eof()) return settings;
  auto read = [&IB_IMPIMG](const char* column) {
    ib::TIBField* f = IB_IMPIMG.FindField(column);
    return f ? f->AsString() : std::string();
  };
  settings.SAVETO = read("SAVETO");
  settings.EXTERNAL_FOLDER = read("EXTERNAL_FOLDER");
  settings.NO_SOTTODIR = read("NO_SOTTODIR");
  return settings;
}

void ImportPatientImages(ImportContext& ctx) {
  paradox::TQuery& QueryImg = ctx.source.QueryImg;
  TIBDatasetSQLDump& IBImg = ctx.target.IBImg;
  try {
    ctx.source.QueryCart.First();
    QueryImg.Open();
    QueryImg.First();
    // The patient's code is new: it has no image rows yet.
    IBImg.Close();
    IBImg.ParamByName("idcod").SetAsInteger(ctx.NewPatientCode);
    IBImg.OpenEmpty();
    while (!QueryImg.Eof()) {
      ImportImageRow(ctx);
      QueryImg.Next();
    }
    QueryImg.Close();
  } catch (const std::exception& e) {
    RethrowIfArchiveLost();
    ReportImageRowDropped(ctx, "importazione delle immagini del paziente interrotta: " + std::string(e.what()));
  }
}

namespace {

// An image row is kept in IBImg until its picture is in it, then written once.
class HeldImageRow {
 public:
  explicit HeldImageRow(ib::TIBDataSet& ds) : ds_(ds), exceptions_(std::uncaught_exceptions()) {
    ds_.CachedUpdates = true;
  }
  ~HeldImageRow() {
    ds_.CachedUpdates = false;
    if (std::uncaught_exceptions() > exceptions_) ds_.CancelUpdates();
  }
  HeldImageRow(const HeldImageRow&) = delete;
  HeldImageRow& operator=(const HeldImageRow&) = delete;

 private:
  ib::TIBDataSet& ds_;
  int exceptions_;
};

// What the picture step did to the held row.
struct PictureStep {
  bool stored = false;               // GRAPHICS or EXTFILE hold the picture
  std::filesystem::path copiedFile;  // the file copied for it, if any
  std::string failure;               // why the row keeps the source's path ("" when it does not)
  std::string column;                // the column the failure concerns
};

// The line of a picture the row is written without. `settings` is null when they could not be read.
void PictureLeftOut(PictureStep& step, const std::string& sourcePath, const ImageSettings* settings,
                    const std::string& error) {
  const bool copy = settings && settings->CopyFiles();
  step.column = copy ? "EXTFILE" : "GRAPHICS";
  const std::string what = !settings ? " non salvata, impostazioni delle immagini di Molvera non leggibili: "
                           : copy    ? " non copiata: "
                                     : " non incorporata: ";
  step.failure = "immagine " + sourcePath + what + error;
}

PictureStep StorePicture(ImportContext& ctx, std::optional<ImageSettings>& settings) {
  TIBDatasetSQLDump& IBImg = ctx.target.IBImg;
  PictureStep step;
  // The settings are read inside the picture's own guard: when they cannot be read, the row
  // still stands with the source's path.
  try {
    settings = ReadImageSettings(ctx);
    step.copiedFile = StoreImageFile(ctx, *settings);
    step.stored = true;
  } catch (const std::exception& e) {
    RethrowIfArchiveLost();
    // The row stays as first posted, with the source's path in EXTFILE.
    if (IBImg.State() == ib::DataSetState::Edit) IBImg.Cancel();
    PictureLeftOut(step, IBImg.FieldByName("EXTFILE").AsString(), settings ? &*settings : nullptr, e.what());
  }
  return step;
}

std::vector<Variant> HeldValues(ib::TIBDataSet& ds) {
  std::vector<Variant> values;
  for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(ds.Fields(i).AsVariant());
  return values;
}

// The row, with its picture when the picture step stored it, handed to the patient's held rows;
// counted as imported until the archive says otherwise.
void HoldImageRow(ImportContext& ctx, const std::vector<Variant>& asCopied, const std::string& sourcePath,
                  const PictureStep& picture, const std::optional<ImageSettings>& settings) {
  HeldImage image;
  image.row = ctx.target.IBImg.TakeUpdates().at(0);
  image.asCopied = asCopied;
  image.pictureStored = picture.stored;
  image.copyMode = settings && settings->CopyFiles();
  image.copiedFile = picture.copiedFile;
  image.pictureFailure = picture.failure;
  image.column = picture.column;
  image.sourcePath = sourcePath;
  image.folderText = ImageFolderText(ctx.source.QueryImg);
  image.pictureText = SourcePictureText(ctx.source.QueryImg);
  ctx.held->images.push_back(std::move(image));
  ++ctx.counts.imagesImported;
}

}  // namespace

void ImportImageRow(ImportContext& ctx) {
  paradox::TQuery& QueryImg = ctx.source.QueryImg;
  TIBDatasetSQLDump& IBImg = ctx.target.IBImg;
  const HeldImageRow held(IBImg);
  IBImg.Append();
  try {
    CopyImageColumns(ctx, IBImg, QueryImg);
    ib::TIBField& folder = IBImg.FieldByName("Numero_Cartella");
    if (folder.AsInteger() <= 0) {
      // The patient's first folder (0 when there is none), which the pass put QueryCart on.
      paradox::TField* first = ctx.source.QueryCart.FindField("Numero Cartella");
      folder.SetAsInteger(first ? first->AsInteger() : 0);
    }
    IBImg.Post();
  } catch (const std::exception& e) {
    RethrowIfArchiveLost();
    IBImg.Cancel();
    ReportImageRowDropped(ctx, "immagine " + SourcePictureText(QueryImg) + " non importata: " + e.what());
    return;
  }
  const std::vector<Variant> asCopied = HeldValues(IBImg);
  const std::string sourcePath = IBImg.FieldByName("EXTFILE").AsString();
  PictureStep picture;
  std::optional<ImageSettings> settings;
  if (!ctx.options.leaveImageFiles) picture = StorePicture(ctx, settings);
  if (ctx.held) {
    HoldImageRow(ctx, asCopied, sourcePath, picture, settings);
    return;
  }

  std::vector<ib::TIBDataSet::UpdateFailure> refused = IBImg.ApplyUpdates();
  if (!refused.empty() && picture.stored) {
    // A file copied for a row that is not written would be named by no row.
    if (!picture.copiedFile.empty()) ctx.copiedPictures.Discard(picture.copiedFile);
    // Refused with its picture, the row is written as first copied, as it stands when storing
    // the picture fails.
    PictureLeftOut(picture, sourcePath, &*settings, refused.front().error.what());
    IBImg.Append();
    for (int i = 0; i < IBImg.FieldCount(); ++i) IBImg.Fields(i).SetValue(asCopied[i]);
    IBImg.Post();
    refused = IBImg.ApplyUpdates();
  }
  if (!refused.empty()) {
    ReportImageRowDropped(ctx, "immagine " + SourcePictureText(QueryImg) + " non importata: " +
                                   refused.front().error.what());
    return;
  }
  ++ctx.counts.imagesImported;
  if (!picture.failure.empty()) {
    ++ctx.counts.columnsDropped;
    ctx.observer.ColumnDropped(ctx.patient, kTable, picture.column, ImageFolderText(QueryImg), picture.failure);
  }
}

void WriteHeldImages(ImportContext& ctx, const std::vector<HeldPatient*>& patients) {
  TIBDatasetSQLDump& IBImg = ctx.target.IBImg;
  IBImg.CachedUpdates = false;
  if (!IBImg.Active()) IBImg.OpenEmpty();
  struct Place {
    HeldPatient* patient;
    HeldImage* image;
    bool written = true;
  };
  std::vector<Place> places;
  std::vector<std::vector<Variant>> rows;
  for (HeldPatient* p : patients)
    for (HeldImage& image : p->images) {
      places.push_back({p, &image});
      rows.push_back(image.row);
    }
  const auto leaveOut = [&ctx](Place& at, const std::string& error) {
    at.written = false;
    --ctx.counts.imagesImported;
    --at.patient->counted.imagesImported;
    ++ctx.counts.rowsDropped;
    ctx.observer.RowDropped(at.patient->patient, kTable, at.image->folderText,
                            "immagine " + at.image->pictureText + " non importata: " + error);
  };
  // Refused with its picture, a row is written as first copied, as it stands when storing the
  // picture fails; the copied file would be named by no row.
  std::vector<std::size_t> again;
  std::vector<std::vector<Variant>> asCopied;
  for (const auto& failure : IBImg.InsertRows(rows)) {
    Place& at = places[failure.index];
    if (!at.image->pictureStored) {
      leaveOut(at, failure.error.what());
      continue;
    }
    if (!at.image->copiedFile.empty()) ctx.copiedPictures.Discard(at.image->copiedFile);
    PictureStep step;
    const ImageSettings mode{at.image->copyMode ? "1" : "", "", ""};
    PictureLeftOut(step, at.image->sourcePath, &mode, failure.error.what());
    at.image->pictureStored = false;
    at.image->copiedFile.clear();
    at.image->pictureFailure = step.failure;
    at.image->column = step.column;
    again.push_back(failure.index);
    asCopied.push_back(at.image->asCopied);
    rows[failure.index].clear();
  }
  for (const auto& failure : IBImg.InsertRows(asCopied)) leaveOut(places[again[failure.index]], failure.error.what());
  for (std::size_t i = 0; i < again.size(); ++i) rows[again[i]] = std::move(asCopied[i]);
  for (std::size_t i = 0; i < places.size(); ++i) {
    Place& at = places[i];
    if (!at.written) {
      at.image->row.clear();
      continue;
    }
    at.image->row = std::move(rows[i]);
    // A row written without its picture says so, once.
    if (at.image->pictureFailure.empty()) continue;
    ++ctx.counts.columnsDropped;
    ctx.observer.ColumnDropped(at.patient->patient, kTable, at.image->column, at.image->folderText,
                               at.image->pictureFailure);
    at.image->pictureFailure.clear();
  }
  for (HeldPatient* p : patients) std::erase_if(p->images, [](const HeldImage& image) { return image.row.empty(); });
}

void CopyImageColumns(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& source) {
  for (std::size_t i = 0; i < source.FieldCount(); ++i) {
    paradox::TField& f = source.Fields(i);
    const std::string name = SpacesToUnderscores(f.FieldName());
    if (name == "Codice") {
      target.FieldByName("Codice_Cliente").SetAsInteger(ctx.NewPatientCode);
    } else if (name == "Cartella") {
      ib::TIBField& folder = target.FieldByName("Numero_Cartella");
      if (f.IsNull()) {
        folder.Clear();
      } else {
        folder.SetAsInteger(f.AsInteger() - 1);
      }
    } else if (name == "IMMAGINE") {
      target.FieldByName("EXTFILE").SetValue(f.AsVariant());
    } else if (name == "DENTE") {
      target.FieldByName("ZONA").SetValue(f.AsVariant());
    } else if (ib::TIBField* out = target.FindField(name)) {
      out->SetValue(f.AsVariant());
    }
  }
}

namespace {

// Copy mode copies pictures only: a row may name any file (a system file, a path climbing out
// of the source with ".."), and its bytes must not land in the image folder as a picture.
void RequirePictureFile(const std::string& source) {
  const std::filesystem::path host = fs::ToHostPath(source);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(host, ec);
  if (!std::filesystem::exists(status)) throw Error("File dell'immagine non trovato: " + source);
  if (!std::filesystem::is_regular_file(status))
    throw Error("il file " + source + " non è un file normale: non copiato");
  std::ifstream in(host, std::ios::binary);
  Bytes head(64);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  if (RecognisePicture(head) == PictureKind::None)
    throw Error("il file " + source +
                " non è un'immagine riconosciuta (JPEG, bitmap, PNG, GIF, metafile, icona): non copiato");
}

// Copied pictures are as readable as the archive whose rows name them.
void TakeArchivePermissions(const std::string& connectionString, const std::filesystem::path& copy) {
  const ConnectionStringParts parts = SplitConnectionString(connectionString);
  if (!parts.server.empty()) return;
  std::error_code ec;
  const auto archive = std::filesystem::status(fs::ToHostPath(parts.path), ec);
  if (ec) return;
  std::filesystem::permissions(copy, archive.permissions() & std::filesystem::perms::all, ec);
}

}  // namespace

std::filesystem::path StoreImageFile(ImportContext& ctx, const ImageSettings& settings) {
  TIBDatasetSQLDump& IBImg = ctx.target.IBImg;
  const std::string source = ctx.AliasFoto.AliasToPath(IBImg.FieldByName("EXTFILE").AsString());
  if (!settings.CopyFiles()) {
    std::string damage;
    const Bytes jpeg = LoadImageAsJpeg(source, &damage);
    IBImg.Edit();
    IBImg.FieldByName("GRAPHICS").Clear();
    IBImg.FieldByName("GRAPHICS").LoadFromBytes(jpeg);
    IBImg.FieldByName("EXTFILE").Clear();
    IBImg.Post();
    if (!damage.empty()) {
      ++ctx.counts.valuesDamaged;
      ctx.observer.ValueDamaged(ctx.patient, kTable, "GRAPHICS", ImageFolderText(ctx.source.QueryImg), damage);
    }
    return {};
  }

  RequirePictureFile(source);
  const std::string imageFolder = ImageFolder(settings, ctx.target.IBDbPaz.DatabaseName);
  // A name already taken is never overwritten: the generator draws the next number.
  DelphiRandom random;
  std::int32_t number = random.Randomize();
  std::string path, stored;
  for (int attempt = 0;; ++attempt) {
    if (attempt == kNameAttempts) throw Error("Nessun nome libero per l'immagine nella cartella " + fs::ExtractFilePath(path));
    path = MakeImageFileName(ctx, settings, number);
    if (attempt == 0) {
      const std::string folder = fs::ExtractFilePath(path);
      if (!fs::ForceDirectories(folder)) throw Error("Impossibile creare la cartella delle immagini " + folder);
    }
    stored = ctx.Alias.PathToAlias(path);
    if (!fs::FileExists(path) && ctx.copiedPictures.Copy(source, imageFolder, path, stored)) break;
    if (!fs::FileExists(path)) throw Error("Impossibile copiare l'immagine " + source + " in " + path);
    random.Random();
    number = random.Seed();
  }
  TakeArchivePermissions(ctx.target.IBDbPaz.DatabaseName, fs::ToHostPath(path));
  try {
    IBImg.Edit();
    IBImg.FieldByName("EXTFILE").SetAsString(stored);
    IBImg.Post();
  } catch (...) {
    // The row keeps the source's path: the copy would be a file no row names.
    ctx.copiedPictures.Discard(fs::ToHostPath(path));
    throw;
  }
  return fs::ToHostPath(path);
}

std::string ImageFolder(const ImageSettings& settings, const std::string& connectionString) {
  std::string folder = settings.EXTERNAL_FOLDER;
  if (folder.empty()) {
    const ConnectionStringParts parts = SplitConnectionString(connectionString);
    folder = fs::ExtractFilePath(parts.path);
    if (!parts.server.empty()) {
      if (folder.size() >= 2 && folder[1] == ':') folder.erase(1, 1);
      folder = "\\\\" + parts.server + "\\" + folder;
    }
    folder += "immagini";
  }
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

std::string ImageNamePrefix(const std::string& surname, const std::string& name) {
  return BlanksToUnderscores(Utf8Prefix(surname, 3) + Utf8Prefix(name, 3));
}

std::string SafeFileNamePart(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      out += '_';
    } else if (c == '.' && i + 1 < text.size() && text[i + 1] == '.') {
      out += '_';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  // Windows drops a final dot or blank, and "." names the folder itself.
  if (out.empty()) out = "_";
  if (out.back() == '.' || out.back() == ' ') out.back() = '_';
  // Nor can a file or folder be called like a device ("Nul" of a surname Nulli with no name).
  static const std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  const std::string base = AsciiUpper(out.substr(0, out.find('.')));
  const bool numbered = base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
                        base[3] <= '9';
  if (numbered || std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices))
    out.insert(base.size(), "_");
  return out;
}

std::string ImageFilePath(const std::string& folder, bool noSubFolders, const std::string& prefix,
                          const std::string& badge, std::int32_t number) {
  const std::string safePrefix = SafeFileNamePart(prefix);
  const std::string name = SafeFileNamePart(BlanksToUnderscores(badge.empty() ? prefix : badge));
  const std::string file = name + std::to_string(number) + ".jpg";
  if (noSubFolders) return folder + "\\" + file;
  return folder + "\\" + SafeFileNamePart(Utf8Prefix(safePrefix, 1)) + "\\" + safePrefix + "\\" + file;
}

std::string MakeImageFileName(ImportContext& ctx, const ImageSettings& settings, std::int32_t number) {
  TIBDatasetSQLDump& IBAN = ctx.target.IBAN;
  const std::string prefix = ImageNamePrefix(IBAN.FieldByName("Cognome").AsString(), IBAN.FieldByName("Nome").AsString());
  return ImageFilePath(ImageFolder(settings, ctx.target.IBDbPaz.DatabaseName), settings.NoSubFolders(), prefix,
                       IBAN.FieldByName("BADGE").AsString(), number);
}

Bytes LoadImageAsJpeg(const std::string& path, std::string* damage) {
  if (damage) damage->clear();
  Bytes data = ReadFileBytes(path);
  // Recognised by its bytes, not by its extension: imaging programs save bitmaps as ".jpg" too.
  switch (RecognisePicture(data)) {
    case PictureKind::Bitmap: {
      const Bytes bitmap = IsBitmapData(data) ? data : Bytes(data.begin() + 8, data.end());
      const Bitmap bmp = DecodeBitmap(bitmap);
      const std::uint16_t dpi = DpiOrDefault(BitmapResolution(bmp));
      Bytes jpeg = EncodeJpeg(bmp.image, 90);
      WriteJfifDensity(jpeg, dpi, dpi);
      return jpeg;
    }
    case PictureKind::Jpeg: {
      // Broken data must not reach the archive as a picture; one cut short is kept and said.
      const std::string truncated = TruncatedJpegText(data);
      if (damage && !truncated.empty()) *damage = "file " + path + ": " + truncated;
      const std::optional<JfifDensity> stated = ReadJfifDensity(data);
      const std::optional<JfifDensity> dpi = stated ? DensityInDotsPerInch(*stated) : std::nullopt;
      WriteJfifDensity(data, dpi ? dpi->x : kDefaultImageDpi, dpi ? dpi->y : kDefaultImageDpi);
      return data;
    }
    case PictureKind::None: throw Error("Il file " + path + " non è un'immagine riconosciuta");
    default: {
      RgbImage image;
      try {
        image = DecodeOtherPicture(data);
      } catch (const std::exception& e) {
        throw Error("Il file " + path + " non è una bitmap né un JPEG e non si può convertire (" + e.what() +
                    "): l'immagine resta nel file originale");
      }
      Bytes jpeg = EncodeJpeg(image, 90);
      WriteJfifDensity(jpeg, kDefaultImageDpi, kDefaultImageDpi);
      return jpeg;
    }
  }
}

int BitmapResolution(const Bitmap& bitmap) { return PixelsPerMetreToDpi(bitmap.xPixelsPerMetre); }

std::optional<JfifDensity> ReadJfifDensity(const std::string& path) {
  std::ifstream in(fs::ToHostPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  // The header segments come first; a large Exif block still fits in this much.
  Bytes head(128 * 1024);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::optional<JfifDensity> stated = ReadJfifDensity(head);
  return stated ? DensityInDotsPerInch(*stated) : std::nullopt;
}

}  // namespace molvera
