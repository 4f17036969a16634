#pragma once
// The image pass of one patient: every row of the source image table (QueryImg) becomes a row of
// Immagini under the patient's new code, and the picture it names is either embedded in GRAPHICS
// as JPEG or copied into the image folder under a new name, as the IMP_IMMAGINI settings of the
// configuration database say. With CBImgOpz1 the files stay where they are and only the rows move.
//
// Nothing of the pass stops the patient: a row, a picture or the pass itself that fails is told
// to the observer (RowDropped for a row left out, ColumnDropped for a row kept without its
// picture) and the pass goes on with what it can do.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "access/paradox/SourceDataSet.h"
#include "import/walk/ImportContext.h"
#include "platform/Bitmap.h"
#include "platform/Jpeg.h"
#include "platform/Variant.h"

namespace molvera {

// The density written into a JPEG whose source gives none.
inline constexpr std::uint16_t kDefaultImageDpi = 96;

// The first row of IMP_IMMAGINI, each column read as text ("" when the table has no row).
struct ImageSettings {
  std::string SAVETO;           // "1": copy picture files into the image folder; else embed them
  std::string EXTERNAL_FOLDER;  // the image folder; "": the patient database's folder + "immagini"
  std::string NO_SOTTODIR;      // "1": every file directly in the image folder

  bool CopyFiles() const { return SAVETO == "1"; }
  bool NoSubFolders() const { return NO_SOTTODIR == "1"; }
};

// Reads the settings through ctx.IB_IMPIMG, made on ctx.IBDatabaseConfig at the first call and
// opened when closed. Without a configuration database every setting is empty (embed). Raises
// when the table cannot be read; each picture reads them in its own guard.
ImageSettings ReadImageSettings(ImportContext& ctx);
// The same from a dataset over IMP_IMMAGINI ("select * from IMP_IMMAGINI"), opened when closed.
ImageSettings ReadImageSettings(ib::TIBDataSet& IB_IMPIMG);

// The pass for the current patient (ctx.NewPatientCode, the current Anagrafica row of IBAN).
// Never raises: a failure that ends the pass is reported as a dropped row.
void ImportPatientImages(ImportContext& ctx);

// The current QueryImg row into Immagini with its picture (unless ctx.options.leaveImageFiles),
// written once: the settings are read and the picture stored in one guard, so a failure of either
// leaves the row with the source's path and a report line, as does a row the server refuses with
// its picture but takes without.
void ImportImageRow(ImportContext& ctx);

// The held image rows of the patients (written, with their codes, in the group's transaction):
// many to a statement; a row refused with its picture is written again without it, a row refused
// as first copied is left out, each reported as a row written one at a time would be. The rows
// hold what was written (keys included).
void WriteHeldImages(ImportContext& ctx, const std::vector<HeldPatient*>& patients);

// Fills the Immagini row just appended: "Codice" gives NewPatientCode, "Cartella" the folder
// number minus 1, "IMMAGINE" EXTFILE, "DENTE" ZONA; other columns by name when Immagini has them.
void CopyImageColumns(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& source);

// Embeds or copies the picture of the current Immagini row; raises on failure, leaving the row as
// it was posted. A copied file is recorded in ctx.copiedPictures until the patient is committed;
// its host path is returned (empty when the picture is embedded).
std::filesystem::path StoreImageFile(ImportContext& ctx, const ImageSettings& settings);

// The image folder: EXTERNAL_FOLDER, or the folder of the database named by `connectionString`
// ("\\server\" before it for a remote one) followed by "immagini"; no trailing separator.
std::string ImageFolder(const ImageSettings& settings, const std::string& connectionString);

// The first three characters of the surname and of the name, blanks turned into "_".
std::string ImageNamePrefix(const std::string& surname, const std::string& name);

// A name part that stays a single file name: separators, ':', "..", control characters and the
// other characters Windows refuses in a file name become "_"; "" becomes "_"; a device name
// such as "Nul" or "com1" gets a "_" after it.
std::string SafeFileNamePart(const std::string& text);

// folder\name<number>.jpg, or folder\<initial>\<prefix>\name<number>.jpg with sub-folders; the
// prefix and the name (BADGE, or the prefix when the badge is empty) made safe first.
std::string ImageFilePath(const std::string& folder, bool noSubFolders, const std::string& prefix,
                          const std::string& badge, std::int32_t number);

// The path of a copied picture of the current patient (the Anagrafica row of IBAN) for `number`.
std::string MakeImageFileName(ImportContext& ctx, const ImageSettings& settings, std::int32_t number);

// The picture file as JPEG data with its resolution in dots per inch in the JFIF header: a
// bitmap compressed at quality 90, a JPEG taken byte for byte. Raises Error for a file that is
// missing, unreadable, or neither bitmap nor JPEG. A JPEG cut short is kept, and `damage`, when
// given, says so; else it is cleared.
Bytes LoadImageAsJpeg(const std::string& path, std::string* damage = nullptr);

// The bitmap's horizontal resolution in dots per inch (0 when it gives none).
int BitmapResolution(const Bitmap& bitmap);

// The density of the file's JFIF header in dots per inch (converted from dots per centimetre);
// none when the file has no JFIF header with a density.
std::optional<JfifDensity> ReadJfifDensity(const std::string& path);

}  // namespace molvera
