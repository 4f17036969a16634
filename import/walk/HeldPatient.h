#pragma once
// One patient's rows as the walk made them, held until its commit group is written
// (GroupWrite.h): its Anagrafica row, anamnesis, record folders and image rows, each row's values
// in the order of its target dataset's fields. Until the archive gives the patient its code, its
// rows carry a stand-in code (negative, so no archive code is ever taken for it).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/common/ImportObserver.h"
#include "platform/Variant.h"

namespace molvera {

using HeldRow = std::vector<Variant>;

// What a folder's figures were worked out from, for working them out again when the archive
// refuses some of its rows: the folder as copied, each clinical row's discounted price as copied,
// and the invoice texts each movement left out.
struct FolderSources {
  HeldRow folder;
  std::vector<Variant> discountedPrices;
  std::vector<std::int64_t> invoiceTextsLeftOut;
  std::string movementsFolder, clinicalFolder;  // the source's folder number, as reports give it
};

struct HeldFolder {
  HeldRow folder;  // figures worked out, but the balance of a folder billed by due dates
  std::vector<HeldRow> movements, clinical;
  FolderSources sources;
  bool byDueDates = false;  // its balance comes from the archive once its movements are in
  bool settled = false;     // that balance is in `folder`
};

struct HeldImage {
  HeldRow row;       // with its picture, when the picture step stored it
  HeldRow asCopied;  // as first copied, with the source's path
  bool pictureStored = false;
  bool copyMode = false;                   // the picture was copied into the image folder
  std::filesystem::path copiedFile;        // that copy
  std::string pictureFailure, column;      // why it stays without its picture, and the column
  std::string sourcePath;                  // EXTFILE as copied
  std::string folderText, pictureText;     // how reports name its folder and its picture
};

struct HeldPatient {
  SourcePatient patient;
  std::int32_t standIn = 0;  // the code its rows carry until the archive gives one
  std::int32_t code = 0;     // the archive's code, once written
  HeldRow master;            // Anagrafica
  bool introDateWritten = false;
  Variant introDateCopied;   // what the copy left in INTRO_DATE, for a second try without the date
  std::optional<HeldRow> anamnesis;
  std::vector<HeldFolder> folders;
  std::vector<HeldImage> images;
  ImportCounts counted{};    // the row counts it added
  std::string failure;       // why it is left out ("" while it is not)
};

}  // namespace molvera
