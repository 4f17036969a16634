#pragma once
// Writes the archive of a made-up dental practice as the source system keeps it, for the demo,
// the benchmarks and the tests of the import. Under the root folder:
//
//   dati/pazienti.db                      patients (with a "Foto" picture for some)
//   dati/cartelle|clinica|contab/pazienti.db   record folders, treatments, accounting
//   dati/Immagini/pazienti.db             image rows (only with pictures)
//   foto/...                              the picture files the image rows name
//   pixora/foto.ini, pixora/alias.ini     the imaging program's settings and path aliases
//   codici/listino.db, codici/ortodonzia.db    price lists
//   agenda.ini, agenda/agenda1.db, agende/igiene.db   appointment books
//
// The data carry what a real archive carries and what the import must get right: codes 0 and
// negative (suppliers), a patient without surname, null dates and amounts, lire and euro rows,
// movement kinds 0 to 10, general movements with patient and folder 0, struck-out treatments,
// tooth "0", image paths in plain and alias form. One seed always gives the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace molvera::tools {

struct SamplePracticeOptions {
  int patients = 200;              // rows of the patient table, the special ones included
  std::uint32_t seed = 1;
  int foldersPerPatient = 5;       // averages; each count is drawn between 0 and twice the average
  int clinicalRowsPerFolder = 10;
  int movementsPerFolder = 4;
  int imagesPerPatient = 1;
  bool withPictures = true;        // false: no image table, no picture files, no "Foto" values
  int pictureScale = 1;            // pictures are 64 x 48 pixels times this
  double lireShare = 0.3;          // share of record folders kept in lire (0 to 1)
  int tableVersion = 70;           // Paradox version of every table: 50 or 70 (4.0 lacks long,
                                   // logical, time and timestamp fields)
  // The picture folder as the image rows and alias.ini name it (for example "c:\pravel\foto");
  // empty: its real path under the root.
  std::string storedPictureFolder;
};

struct SamplePracticeSummary {
  std::filesystem::path root;
  std::filesystem::path patientTable;   // dati/pazienti.db
  std::filesystem::path imagingFolder;  // holds foto.ini and alias.ini
  std::filesystem::path pictureFolder;
  std::filesystem::path agendaIni;
  std::vector<std::filesystem::path> priceLists;
  std::vector<std::filesystem::path> agendaBooks;
  std::vector<std::filesystem::path> files;  // every file written, in the order written

  int patients = 0;            // rows of the patient table
  int importablePatients = 0;  // positive code and a surname
  int folders = 0;
  int clinicalRows = 0;
  int movements = 0;           // every row of the accounting table
  int generalMovements = 0;    // of which with patient code and folder number 0
  int imageRows = 0;
  int importableImageRows = 0;  // of which belong to importable patients
  int pictureFiles = 0;
  int patientPhotos = 0;       // non-null "Foto" values
  int priceListRows = 0;
  int agendaRows = 0;
};

// Raises Error (Italian text) for bad options or a folder that cannot be written; files already
// there under the same names are replaced.
SamplePracticeSummary GenerateSamplePractice(const std::filesystem::path& root,
                                             const SamplePracticeOptions& options = {});

// The summary as lines of Italian text, for the command line and the demo.
std::string DescribeSummary(const SamplePracticeSummary& summary);

}  // namespace molvera::tools
