/*
 * Splits statement and filter text into tokens on demand. Lexer walks a string_view from a start
 * offset, and Next sorts each token by its first character, reading quoted texts through Quoted
 * and leaving the cursor just past the token. Peek runs Next and then puts the cursor back, so a
 * parser can look one token ahead. NumberValue turns a Number token's digits into a Variant, and
 * TextForMessage shapes source text for SqlError messages.
 */
#include "access/paradox/SqlLexer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "access/paradox/Names.h"

namespace molvera::paradox {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Every byte of 0x80 or above may start a name, so the bytes of a UTF-8 letter pass one at a
  // time.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c) || c == '$'; }

constexpr std::size_t kMessageText = 200;

}  // namespace

Variant NumberValue(const std::string& text) {
  // A string of fewer than 19 characters with no point always fits int64: "123" gives the integer
  // 123, while "1.5" or a run of 19 digits goes through strtold as a long double.
  if (text.find('.') == std::string::npos && text.size() < 19) return Variant(static_cast<std::int64_t>(std::stoll(text)));
  errno = 0;
  const long double value = std::strtold(text.c_str(), nullptr);
  // Only an overflow to infinity raises an error; any other result of strtold is kept.
  if (errno == ERANGE && std::isinf(value)) {
    throw SqlError("numero troppo grande: " + TextForMessage(text));
  }
  return Variant(value);
}

std::string TextForMessage(std::string_view text) {
  std::string line;
  for (char c : text) {
    // The cut is checked before each kept character, so a 200-character text comes back whole, and
    // only a longer one gets "..." after its first 200.
    if (line.size() == kMessageText) return line + "...";
    if (c == '\r') continue;
    line += (c == '\n' || c == '\t') ? ' ' : c;
  }
  return line;
}

bool Token::IsKeyword(std::string_view keyword) const {
  return kind == Kind::Name && SameName(text, keyword);
}

std::string Token::Describe() const {
  switch (kind) {
    case Kind::End: return "fine del testo";
    case Kind::DoubleQuoted: return "\"" + text + "\"";
    case Kind::SingleQuoted: return "'" + text + "'";
    case Kind::Bracketed: return "[" + text + "]";
    default: return "\"" + text + "\"";
  }
}

Token Lexer::Peek() {
  const std::size_t saved = pos_;
  Token t = Next();
  pos_ = saved;
  return t;
}

std::string Lexer::Quoted(char close, const char* what) {
  const std::size_t start = pos_++;
  std::string text;
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c != close) {
      text += c;
    } else if (close != ']' && pos_ < text_.size() && text_[pos_] == close) {
      text += c;  // a doubled quote stands for one
      ++pos_;
    } else {
      return text;
    }
  }
  // start is the offset of the opening quote, reported counting from 1.
  throw SqlError(std::string(what) + " non chiuso alla posizione " + std::to_string(start + 1));
}

std::size_t Lexer::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  return pos_;
}

Token Lexer::Next() {
  SkipSpace();
  Token t;
  t.position = pos_;
  if (pos_ >= text_.size()) return t;

  const char c = text_[pos_];
  if (IsNameStart(c)) {
    t.kind = Token::Kind::Name;
    while (pos_ < text_.size() && IsNamePart(text_[pos_])) t.text += text_[pos_++];
  } else if (IsDigit(c)) {
    t.kind = Token::Kind::Number;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) t.text += text_[pos_++];
    // A point joins the number only when a digit follows it, so "1." gives the Number 1 and then
    // the Symbol ".".
    if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
      t.text += text_[pos_++];
      while (pos_ < text_.size() && IsDigit(text_[pos_])) t.text += text_[pos_++];
    }
  } else if (c == '"') {
    t.kind = Token::Kind::DoubleQuoted;
    t.text = Quoted('"', "Testo tra virgolette");
  } else if (c == '\'') {
    t.kind = Token::Kind::SingleQuoted;
    t.text = Quoted('\'', "Testo tra apici");
  } else if (c == '[') {
    t.kind = Token::Kind::Bracketed;
    t.text = Quoted(']', "Nome tra parentesi quadre");
  } else {
    t.kind = Token::Kind::Symbol;
    const std::string_view rest = text_.substr(pos_);
    // Two-character symbols are tried first, so "<=" is not read as "<" followed by "=".
    for (std::string_view two : {"<=", ">=", "<>", "!="}) {
      if (rest.substr(0, 2) == two) {
        t.text = std::string(two);
        pos_ += 2;
        return t;
      }
    }
    if (std::string_view("=<>,.*:;()+-").find(c) == std::string_view::npos)
      throw SqlError("carattere non ammesso '" + std::string(1, c) + "' alla posizione " + std::to_string(pos_ + 1));
    t.text = std::string(1, c);
    ++pos_;
  }
  return t;
}

}  // namespace molvera::paradox
