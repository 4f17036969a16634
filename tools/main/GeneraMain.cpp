// molvera-genera: writes a sample practice for demos and benchmarks.
//   molvera-genera DIR [--pazienti N] [--seme S] [--senza-immagini]

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/Error.h"
#include "tools/SamplePractice.h"

namespace {

int Usage() {
  std::cerr << "Uso: molvera-genera CARTELLA [--pazienti N] [--seme S] [--senza-immagini]\n";
  return 2;
}

bool ParseWhole(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  molvera::tools::SamplePracticeOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long value = 0;
    if (arg == "--pazienti" || arg == "--seme") {
      if (i + 1 >= argc) return Usage();
      const std::string text = argv[++i];
      const bool patients = arg == "--pazienti";
      if (!ParseWhole(text, 0, patients ? 1000000 : 4294967295LL, value)) {
        std::cerr << "Valore non valido per " << arg << ": " << text << "\n";
        return 2;
      }
      if (patients) options.patients = static_cast<int>(value);
      else options.seed = static_cast<std::uint32_t>(value);
    } else if (arg == "--senza-immagini") {
      options.withPictures = false;
    } else if (arg.rfind("--", 0) == 0 || !folder.empty()) {
      return Usage();
    } else {
      folder = arg;
    }
  }
  if (folder.empty()) return Usage();
  try {
    const auto summary = molvera::tools::GenerateSamplePractice(folder, options);
    std::cout << molvera::tools::DescribeSummary(summary);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "Errore: " << e.what() << "\n";
    return 1;
  }
}
