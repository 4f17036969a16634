#pragma once
// Text work on SQL statements that the client does before the server sees them: named
// parameters to positional ones, the table a statement works on, splitting a script.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace molvera::ib::sql {

struct PositionalStatement {
  std::string text;                 // ":name" replaced by '?'
  std::vector<std::string> params;  // the names in order of appearance (a name may repeat)
};

// Replaces ":name" and ':"name"' outside quotes and comments by '?'.
PositionalStatement ToPositional(const std::string& text);
// The text with every ":name" and ':"name"' outside quotes and comments replaced by what
// `expression(name)` gives.
std::string ReplaceParameters(const std::string& text, const std::function<std::string(const std::string&)>& expression);
// The text with every ":name" (compared without regard to case) outside quotes and comments
// replaced by `expression`; other parameters stay as written.
std::string ReplaceParameter(const std::string& text, const std::string& name, const std::string& expression);

// The first table named after "from", "into" or "update" (whichever comes first), or "".
std::string TableOf(const std::string& text);

// Statements of a script split on the terminator outside quotes and comments; "SET TERM x"
// statements change the terminator and are not returned; empty statements and the comments
// before a statement are dropped.
std::vector<std::string> SplitScript(const std::string& text, std::string terminator);

// The parts with `separator` between them: a statement's lines ("\n"), a list of names (", ").
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace molvera::ib::sql
