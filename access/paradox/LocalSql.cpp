#include "access/paradox/LocalSql.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "access/paradox/Names.h"
#include "access/paradox/SqlLexer.h"

namespace molvera::paradox {
namespace {

constexpr const char* kReserved[] = {"select", "from", "where", "and", "or", "not", "order", "by", "asc", "desc", "as",
                                     "group", "having", "union", "join", "inner", "left", "right", "on", "is",
                                     "null", "like", "in", "between"};

bool IsReserved(const Token& t) {
  return t.kind == Token::Kind::Name &&
         std::any_of(std::begin(kReserved), std::end(kReserved), [&](const char* k) { return t.IsKeyword(k); });
}

[[noreturn]] void Fail(const std::string& what, const Token& at) {
  throw SqlError(what + " (posizione " + std::to_string(at.position + 1) + ")");
}

// Reads what follows the table's name: alias, where, order by.
class TailParser {
 public:
  TailParser(const std::string& text, std::size_t start, SelectStatement& out) : lexer_(text, start), out_(out) {}

  void Parse() {
    Token t = lexer_.Peek();
    if (t.IsKeyword("as")) {
      lexer_.Next();
      t = lexer_.Peek();
      if (t.kind != Token::Kind::Name || IsReserved(t)) Fail("atteso un alias dopo \"as\" al posto di " + t.Describe(), t);
    }
    if (t.kind == Token::Kind::Name && !IsReserved(t)) out_.alias = lexer_.Next().text;

    t = lexer_.Next();
    if (t.IsKeyword("where")) {
      ParseCondition();
      for (t = lexer_.Next(); t.IsKeyword("and"); t = lexer_.Next()) ParseCondition();
      if (t.IsKeyword("or")) Fail("l'operatore \"or\" non è supportato", t);
    }
    if (t.IsKeyword("order")) {
      t = lexer_.Next();
      if (!t.IsKeyword("by")) Fail("atteso \"by\" dopo \"order\" al posto di " + t.Describe(), t);
      do {
        SqlOrderItem item;
        item.column = ParseColumn(lexer_.Next());
        if (lexer_.Peek().IsKeyword("asc")) {
          lexer_.Next();
        } else if (lexer_.Peek().IsKeyword("desc")) {
          lexer_.Next();
          item.descending = true;
        }
        out_.orderBy.push_back(std::move(item));
        t = lexer_.Next();
      } while (t.IsSymbol(","));
    }
    if (t.IsSymbol(";")) t = lexer_.Next();
    if (t.kind != Token::Kind::End) Fail("testo inatteso " + t.Describe(), t);
  }

 private:
  bool StartsColumn(const Token& t) {
    if (t.kind == Token::Kind::DoubleQuoted) return true;
    return t.kind == Token::Kind::Name && !IsReserved(t);
  }

  ColumnRef ParseColumn(const Token& first) {
    if (!StartsColumn(first)) Fail("atteso il nome di un campo al posto di " + first.Describe(), first);
    ColumnRef c;
    if (!lexer_.Peek().IsSymbol(".")) {
      c.name = first.text;
      return c;
    }
    lexer_.Next();
    const Token name = lexer_.Next();
    if (name.kind != Token::Kind::Name && name.kind != Token::Kind::DoubleQuoted && name.kind != Token::Kind::SingleQuoted)
      Fail("atteso il nome di un campo dopo \"" + first.text + ".\" al posto di " + name.Describe(), name);
    const bool knownQualifier =
        out_.alias.empty() ? (SameName(first.text, out_.tableName) ||
                              SameName(first.text, std::filesystem::path(out_.tableName).stem().string()))
                           : SameName(first.text, out_.alias);
    if (!knownQualifier) Fail("alias \"" + first.text + "\" sconosciuto", first);
    c.qualifier = first.text;
    c.name = name.text;
    return c;
  }

  // A column, a constant or a parameter.
  struct Operand {
    std::optional<ColumnRef> column;
    SqlCondition value;  // its constant or parameter
  };

  Operand ParseOperand() {
    Token t = lexer_.Next();
    Operand o;
    if (StartsColumn(t)) {
      o.column = ParseColumn(t);
    } else if (t.IsSymbol(":")) {
      const Token name = lexer_.Next();
      if (name.kind != Token::Kind::Name && name.kind != Token::Kind::DoubleQuoted && name.kind != Token::Kind::SingleQuoted)
        Fail("atteso il nome di un parametro dopo \":\" al posto di " + name.Describe(), name);
      o.value.isParameter = true;
      o.value.parameter = name.text;
    } else if (t.kind == Token::Kind::SingleQuoted) {
      o.value.constant = Variant(t.text);
    } else {
      std::string sign;
      if (t.IsSymbol("-") || t.IsSymbol("+")) {
        sign = t.text;
        t = lexer_.Next();
      }
      if (t.kind != Token::Kind::Number)
        Fail("atteso un campo, un numero, un testo tra apici o un parametro al posto di " + t.Describe(), t);
      o.value.constant = NumberValue(sign + t.text);
    }
    return o;
  }

  void ParseCondition() {
    const Token start = lexer_.Peek();
    Operand left = ParseOperand();
    const Token opToken = lexer_.Next();
    const auto op = CompareOpFromSymbol(opToken.kind == Token::Kind::Symbol ? opToken.text : "");
    if (!op) Fail("atteso un operatore di confronto (= <> < > <= >=) al posto di " + opToken.Describe(), opToken);
    Operand right = ParseOperand();
    if (left.column && right.column) Fail("il confronto tra due campi non è supportato", start);
    if (!left.column && !right.column) Fail("un confronto deve riguardare un campo della tabella", start);

    SqlCondition c = left.column ? std::move(right.value) : std::move(left.value);
    c.column = left.column ? *left.column : *right.column;
    c.op = left.column ? *op : Mirrored(*op);
    if (c.isParameter &&
        std::none_of(out_.parameters.begin(), out_.parameters.end(), [&](const std::string& p) { return SameName(p, c.parameter); }))
      out_.parameters.push_back(c.parameter);
    out_.where.push_back(std::move(c));
  }

  Lexer lexer_;
  SelectStatement& out_;
};

// Whether what follows a quote can end a table's name: the end, ";", "where", "order", "as", or
// an alias followed by one of those.
bool StartsTail(const std::string& text, std::size_t at) {
  if (at < text.size() && text[at] != ';' && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' && text[at] != '\n')
    return false;
  auto ends = [](const Token& t) {
    return t.kind == Token::Kind::End || t.IsSymbol(";") || t.IsKeyword("where") || t.IsKeyword("order");
  };
  try {
    Lexer lexer(text, at);
    const Token first = lexer.Next();
    if (ends(first) || first.IsKeyword("as")) return true;
    return first.kind == Token::Kind::Name && !IsReserved(first) && ends(lexer.Next());
  } catch (const SqlError&) {
    return false;
  }
}

SelectStatement ParseStatement(const std::string& text) {
  Lexer lexer(text);
  Token t = lexer.Next();
  if (!t.IsKeyword("select")) Fail("atteso \"select\" al posto di " + t.Describe(), t);
  t = lexer.Next();
  if (!t.IsSymbol("*")) Fail("è supportato solo \"select *\", non " + t.Describe(), t);
  t = lexer.Next();
  if (!t.IsKeyword("from")) Fail("atteso \"from\" al posto di " + t.Describe(), t);

  const std::size_t open = lexer.SkipSpace();
  if (open < text.size() && text[open] == '\'') {
    // The name may hold quotes: it ends at the first quote that a tail starts after.
    std::size_t close = text.find('\'', open + 1);
    while (close == open + 1) close = text.find('\'', close + 1);
    const std::size_t firstClose = close;
    while (close != std::string::npos && !StartsTail(text, close + 1)) close = text.find('\'', close + 1);
    if (close == std::string::npos) close = firstClose;  // report what is wrong after the simplest reading
    if (close == std::string::npos) {
      Token at;
      at.position = open;
      Fail("nome della tabella tra apici vuoto o non chiuso", at);
    }
    SelectStatement statement;
    statement.tableName = text.substr(open + 1, close - open - 1);
    TailParser(text, close + 1, statement).Parse();
    return statement;
  }
  t = lexer.Next();
  if (t.kind != Token::Kind::DoubleQuoted || t.text.empty())
    Fail("atteso il nome del file della tabella tra apici al posto di " + t.Describe(), t);
  SelectStatement statement;
  statement.tableName = t.text;
  TailParser(text, lexer.SkipSpace(), statement).Parse();
  return statement;
}

}  // namespace

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line += (c == '\n' || c == '\t') ? ' ' : c;
  }
  return line;
}

SelectStatement ParseSelect(const std::string& text) {
  try {
    return ParseStatement(text);
  } catch (const SqlError& e) {
    throw SqlError("Istruzione SQL non supportata: " + std::string(e.what()) + " in \"" + TextForMessage(text) + "\"");
  }
}

}  // namespace molvera::paradox
