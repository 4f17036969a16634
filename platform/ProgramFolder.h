#pragma once
// The folder of the running program, where config.ini and database/ lie. Tests and the headless
// command point it elsewhere.

#include <filesystem>

namespace molvera {

// The folder of the executable unless overridden.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

// The program folder's "report" sub-folder, where every job writes its report.
std::filesystem::path ReportFolder();

// Raises Error, saying what to do, when `folder` is not a Molvera installation (no config.ini):
// checked before anything is written there, so a mistyped folder gets nothing created in it.
void RequireInstallation(const std::filesystem::path& folder);

// The program folder in the Windows form the settings use, ending with '\' (on Linux a host
// path with '\' kept as separators is not used: the host form ending with '/' is returned).
std::string ProgramFolderWithSeparator();

}  // namespace molvera
