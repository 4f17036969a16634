#include "convert/ConversionReport.h"

#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/ProgramVersion.h"

namespace molvera {
namespace {

// A value stays on its report line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

std::filesystem::path NewFile(const std::filesystem::path& folder, const std::string& kind) {
  fs::CreatePrivateFolders(folder);
  const std::string stem = kind + "-" + LocalTimeNow("%Y%m%d-%H%M%S");
  std::filesystem::path path = folder / (stem + ".txt");
  for (int n = 2; std::filesystem::exists(path); ++n) path = folder / (stem + "-" + std::to_string(n) + ".txt");
  return path;
}

}  // namespace

ConversionReport::ConversionReport(const std::filesystem::path& folder, const std::string& kind,
                                   const std::string& title, const std::string& source, const std::string& target)
    : file_(std::make_unique<LineFile>(NewFile(folder, kind))) {
  file_->Write(title + "\nMolvera - Importazione dati " + ProgramVersion() + ", " + LocalTimeNow("%d/%m/%Y %H.%M.%S") +
               "\nDa: " + OneLine(source) + "\nA: " + OneLine(target) + "\n\n");
}

ConversionReport::~ConversionReport() { file_->Finish(""); }

void ConversionReport::RowRefused(int row, const std::string& what, const std::string& reason) {
  ++refused_;
  file_->Write("riga " + std::to_string(row) + " (" + OneLine(what) + "): non copiata: " + OneLine(reason) + "\n");
}

void ConversionReport::ValueLeftEmpty(int row, const std::string& what, const std::string& column,
                                      const std::string& reason) {
  ++emptied_;
  file_->Write("riga " + std::to_string(row) + " (" + OneLine(what) + "): " + column + " lasciato vuoto: " +
               OneLine(reason) + "\n");
}

void ConversionReport::Finish(const std::string& outcome) {
  file_->Finish("\n" + OneLine(outcome) + "\nRighe non copiate: " + std::to_string(refused_) +
                ", valori lasciati vuoti: " + std::to_string(emptied_) + "\n");
}

}  // namespace molvera
