#pragma once
// An empty Molvera installation for a test, copied from one made once per build and schema:
// making its five databases takes seconds, copying them a few milliseconds.
//
//   testkit::MakeInstallation(folder.path() / "programma");   // as schema::CreateInstallation
//   testkit::CopyEmptyDatabase("pazienti.fdb", file);        // one empty database of it

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Error.h"
#include "schema/TargetSchema.h"
#include "tests/support/Environment.h"

namespace molvera::testkit {

namespace detail {

// Named after the scripts it was made from, so a changed schema makes a new one.
inline std::filesystem::path TemplateFolder() {
  std::string text;
  for (const auto& script : {schema::PatientArchiveScript(), schema::ConfigDatabaseScript(),
                             schema::ArchiveListScript(), schema::AgendaDatabaseScript()})
    for (const std::string& line : script) text += line + '\n';
#ifdef MOLVERA_BINARY_DIR
  const std::filesystem::path base = MOLVERA_BINARY_DIR;
#else
  const std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
  return base / "test-installation" / std::to_string(std::hash<std::string>()(text));
}

}  // namespace detail

// The template installation, made when missing. Test processes run side by side: each makes its
// own in a folder of its own and the first to rename it into place wins.
inline const std::filesystem::path& TemplateInstallation() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path final = detail::TemplateFolder();
    if (std::filesystem::exists(final / "config.ini")) return final;
    const std::filesystem::path made = final.string() + ".in-corso-" + std::to_string(ProcessNumber());
    std::filesystem::remove_all(made);
    schema::CreateInstallation(made);
    std::error_code ec;
    std::filesystem::rename(made, final, ec);
    if (ec) std::filesystem::remove_all(made);
    if (!std::filesystem::exists(final / "config.ini"))
      throw Error("Impossibile preparare l'installazione dei test in " + final.string());
    return final;
  }();
  return folder;
}

// What schema::CreateInstallation(folder) makes, copied; raises when the folder already holds one.
inline void MakeInstallation(const std::filesystem::path& folder) {
  if (std::filesystem::exists(folder / "config.ini") || std::filesystem::exists(folder / "database"))
    throw Error("La cartella " + folder.string() + " contiene già un'installazione");
  std::filesystem::create_directories(folder);
  std::filesystem::copy(TemplateInstallation(), folder, std::filesystem::copy_options::recursive);
}

// One empty database of the installation ("pazienti.fdb", "config.fdb"...) copied to `file`.
inline void CopyEmptyDatabase(const std::string& name, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(TemplateInstallation() / "database" / name, file);
}

}  // namespace molvera::testkit
