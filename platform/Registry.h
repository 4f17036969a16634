#pragma once
// Read-only registry look-ups. On Windows the real registry: the 32-bit view first (the one the
// source programs write), then the 64-bit one. Elsewhere the registry files of the Wine prefix: system.reg for
// HKEY_LOCAL_MACHINE, user.reg for HKEY_CURRENT_USER, so a source system installed under Wine is
// found as on Windows. A missing prefix, file, key or value is "missing", never an error.

#include <filesystem>
#include <optional>
#include <string>

namespace molvera::registry {

enum class Root { CurrentUser, LocalMachine };

// The text of a string value (REG_SZ, or REG_EXPAND_SZ left unexpanded) as UTF-8. The key path
// may start with '\' ("\software\ortens software\QDesk\Settings"); key and value names are found
// without regard to case; an empty value name is the key's default value. A value of another
// type counts as missing. Under Wine a HKEY_LOCAL_MACHINE key under "Software" is looked for
// first under "Software\Wow6432Node", where 32-bit programs write it in a 64-bit prefix.
std::optional<std::string> ReadRegistryString(Root root, const std::string& keyPath, const std::string& valueName);

#ifndef _WIN32
// The same look-up in one Wine registry file (no view redirection); exposed for tests.
std::optional<std::string> ReadRegFileString(const std::filesystem::path& regFile, const std::string& keyPath,
                                             const std::string& valueName);
#endif

}  // namespace molvera::registry
