#pragma once
// Single-byte Windows and DOS code pages to and from UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace molvera {

bool IsSupportedCodePage(int codePage);

// Decodes every byte; raises Error for an unsupported code page.
std::string DecodeToUtf8(std::string_view bytes, int codePage);

// Encodes UTF-8 text; a character with no form in the code page becomes '?', and each such
// character (as UTF-8) is appended to `replaced` when given. Malformed UTF-8 bytes count as replaced.
std::string EncodeFromUtf8(std::string_view utf8, int codePage, std::vector<std::string>* replaced = nullptr);

}  // namespace molvera
