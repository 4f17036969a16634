#include "access/firebird/SqlText.h"

#include <cctype>

#include "platform/Text.h"

namespace molvera::ib::sql {
namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// When a quoted text or a comment starts at i, the position just past its end; otherwise i.
std::size_t SkipLiteral(const std::string& s, std::size_t i) {
  const std::size_t n = s.size();
  if (s[i] == '\'' || s[i] == '"') {
    const char q = s[i];
    std::size_t j = i + 1;
    while (j < n && s[j] != q) ++j;
    return j < n ? j + 1 : n;  // a doubled quote is two literals in a row, which is the same
  }
  if (s.compare(i, 2, "--") == 0) {
    std::size_t j = s.find('\n', i);
    return j == std::string::npos ? n : j;
  }
  if (s.compare(i, 2, "/*") == 0) {
    std::size_t j = s.find("*/", i + 2);
    return j == std::string::npos ? n : j + 2;
  }
  return i;
}

bool StartsWithWord(const std::string& s, std::size_t i, const char* word) {
  std::size_t k = 0;
  for (; word[k]; ++k) {
    if (i + k >= s.size() || AsciiUpper(s[i + k]) != word[k]) return false;
  }
  return i + k >= s.size() || !IsIdentChar(s[i + k]);
}

}  // namespace

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

namespace {

// The text with each ":name" and ':"name"' outside quotes and comments replaced by what
// `replace(name, written)` gives (`written` is the parameter as the text spells it).
template <typename Replace>
std::string RewriteParameters(const std::string& text, Replace replace) {
  std::string out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t skipped = SkipLiteral(text, i);
    if (skipped != i) {
      out.append(text, i, skipped - i);
      i = skipped;
      continue;
    }
    if (text[i] == ':' && i + 1 < n && (IsIdentStart(text[i + 1]) || text[i + 1] == '"')) {
      std::size_t j = i + 1;
      std::string name;
      if (text[j] == '"') {
        const std::size_t close = text.find('"', j + 1);
        if (close == std::string::npos) {
          out.append(text, i, n - i);
          break;
        }
        name = text.substr(j + 1, close - j - 1);
        j = close + 1;
      } else {
        while (j < n && IsIdentChar(text[j])) ++j;
        name = text.substr(i + 1, j - i - 1);
      }
      out += replace(name, std::string_view(text).substr(i, j - i));
      i = j;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

PositionalStatement ToPositional(const std::string& text) {
  PositionalStatement out;
  out.text = RewriteParameters(text, [&out](const std::string& name, std::string_view) {
    out.params.push_back(name);
    return std::string("?");
  });
  return out;
}

std::string ReplaceParameters(const std::string& text, const std::function<std::string(const std::string&)>& expression) {
  return RewriteParameters(text, [&](const std::string& found, std::string_view) { return expression(found); });
}

std::string ReplaceParameter(const std::string& text, const std::string& name, const std::string& expression) {
  return RewriteParameters(text, [&](const std::string& found, std::string_view written) {
    return SameText(found, name) ? expression : std::string(written);
  });
}

std::string TableOf(const std::string& text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t skipped = SkipLiteral(text, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    const bool wordStart = i == 0 || !IsIdentChar(text[i - 1]);
    if (wordStart && (StartsWithWord(text, i, "FROM") || StartsWithWord(text, i, "INTO") ||
                      StartsWithWord(text, i, "UPDATE"))) {
      std::size_t j = i;
      while (j < n && IsIdentChar(text[j])) ++j;
      while (j < n && IsBlank(text[j])) ++j;
      if (j < n && text[j] == '"') {
        const std::size_t close = text.find('"', j + 1);
        return close == std::string::npos ? "" : text.substr(j + 1, close - j - 1);
      }
      std::size_t k = j;
      while (k < n && IsIdentChar(text[k])) ++k;
      if (k > j) return text.substr(j, k - j);
    }
    ++i;
  }
  return "";
}

std::vector<std::string> SplitScript(const std::string& text, std::string terminator) {
  std::vector<std::string> statements;
  std::string current;
  bool hasCode = false;  // something besides blanks and comments
  auto finish = [&] {
    std::string stmt = Trim(current);
    current.clear();
    if (!hasCode) return;
    hasCode = false;
    // "SET TERM x": x is the first word after TERM; whatever follows it was the old terminator.
    if (StartsWithWord(stmt, 0, "SET")) {
      std::size_t j = 3;
      while (j < stmt.size() && IsBlank(stmt[j])) ++j;
      if (StartsWithWord(stmt, j, "TERM") || StartsWithWord(stmt, j, "TERMINATOR")) {
        while (j < stmt.size() && IsIdentChar(stmt[j])) ++j;
        while (j < stmt.size() && IsBlank(stmt[j])) ++j;
        std::size_t k = j;
        while (k < stmt.size() && !IsBlank(stmt[k])) ++k;
        if (k > j) terminator = stmt.substr(j, k - j);
        return;
      }
    }
    statements.push_back(stmt);
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (!terminator.empty() && text.compare(i, terminator.size(), terminator) == 0) {
      finish();
      i += terminator.size();
      continue;
    }
    const std::size_t skipped = SkipLiteral(text, i);
    if (skipped != i) {
      const bool quoted = text[i] == '\'' || text[i] == '"';
      if (quoted) hasCode = true;
      // Comments before a statement's first word are dropped, so "SET TERM" and COMMIT are seen.
      if (hasCode) current.append(text, i, skipped - i);
      i = skipped;
      continue;
    }
    if (!IsBlank(text[i])) hasCode = true;
    current += text[i++];
  }
  finish();
  return statements;
}

}  // namespace molvera::ib::sql
