#pragma once
// The tokens of the engine's local SQL and of its filter expressions: names, "double-quoted"
// and 'single-quoted' texts ('' stands for one quote), [bracketed] names, unsigned numbers and
// the symbols = <> != < > <= >= , . * : ; ( ) + -. Tokens are taken one at a time, so a caller
// can read raw text where the grammar needs it (a table name that contains a quote).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Variant.h"

namespace molvera::paradox {

// A statement or a filter outside what the engine understands; the text says what and where.
class SqlError : public Error {
 public:
  using Error::Error;
};

struct Token {
  enum class Kind { End, Name, DoubleQuoted, SingleQuoted, Bracketed, Number, Symbol };

  Kind kind = Kind::End;
  std::string text;  // the name, the unquoted text, the number's digits or the symbol
  std::size_t position = 0;

  bool IsSymbol(std::string_view symbol) const { return kind == Kind::Symbol && text == symbol; }
  // A bare name equal to the keyword without regard to case.
  bool IsKeyword(std::string_view keyword) const;
  // How the token reads in a message: "fine del testo" or the text as written.
  std::string Describe() const;
};

// The value of a number written in a statement or a filter (digits, an optional sign and
// decimals): an integer when it has no decimals and fewer than 19 characters, else an extended
// real. Raises SqlError for a number too large for any column.
Variant NumberValue(const std::string& text);

// A statement or filter as a message quotes it: on one line, cut after 200 characters.
std::string TextForMessage(std::string_view text);

class Lexer {
 public:
  explicit Lexer(std::string_view text, std::size_t start = 0) : text_(text), pos_(start) {}

  // Raises SqlError for an unterminated quote or a character that starts no token.
  Token Next();
  Token Peek();
  // Skips blanks and gives the position of the next character (the text's size at its end).
  std::size_t SkipSpace();

 private:
  std::string Quoted(char close, const char* what);

  std::string_view text_;
  std::size_t pos_;
};

}  // namespace molvera::paradox
