#include "access/paradox/FilterExpression.h"

#include <algorithm>

#include "access/paradox/Names.h"
#include "access/paradox/SqlLexer.h"

namespace molvera::paradox {
namespace {

// Parsing and evaluating recurse once per level: deeper filters are refused, not a stack overflow.
constexpr std::size_t kMaxDepth = 256;

}  // namespace

class FilterExpression::Parser {
 public:
  Parser(FilterExpression& out) : out_(out), lexer_(out.text_) {}

  std::size_t ParseOr() {
    std::size_t left = ParseAnd();
    while (lexer_.Peek().IsKeyword("or")) {
      lexer_.Next();
      left = Join(Node::Kind::Or, left, ParseAnd());
    }
    return left;
  }

  void ExpectEnd() {
    const Token t = lexer_.Next();
    if (t.kind != Token::Kind::End) Fail("atteso \"and\", \"or\" o la fine al posto di " + t.Describe());
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw SqlError(what); }

  [[noreturn]] void TooDeep() {
    Fail("troppi livelli di parentesi o di condizioni collegate da \"and\" e \"or\" (al massimo " +
         std::to_string(kMaxDepth) + ")");
  }

  std::size_t Join(Node::Kind kind, std::size_t left, std::size_t right) {
    Node n;
    n.kind = kind;
    n.left = left;
    n.right = right;
    n.depth = std::max(out_.nodes_[left].depth, out_.nodes_[right].depth) + 1;
    if (n.depth > kMaxDepth) TooDeep();
    out_.nodes_.push_back(std::move(n));
    return out_.nodes_.size() - 1;
  }

  std::size_t ParseAnd() {
    std::size_t left = ParsePrimary();
    while (lexer_.Peek().IsKeyword("and")) {
      lexer_.Next();
      left = Join(Node::Kind::And, left, ParsePrimary());
    }
    return left;
  }

  std::size_t ParsePrimary() {
    if (lexer_.Peek().IsSymbol("(")) {
      lexer_.Next();
      if (++nesting_ > kMaxDepth) TooDeep();
      const std::size_t inner = ParseOr();
      --nesting_;
      const Token close = lexer_.Next();
      if (!close.IsSymbol(")")) Fail("attesa \")\" al posto di " + close.Describe());
      return inner;
    }
    Node n;
    bool columnFirst = true;
    Token first = lexer_.Peek();
    if (first.kind == Token::Kind::Bracketed) {
      n.column = lexer_.Next().text;
    } else {
      n.constant = ParseConstant();
      columnFirst = false;
    }
    const Token opToken = lexer_.Next();
    const auto op = CompareOpFromSymbol(opToken.kind == Token::Kind::Symbol ? opToken.text : "");
    if (!op) Fail("atteso un operatore di confronto (= <> < > <= >=) al posto di " + opToken.Describe());
    n.op = *op;
    if (columnFirst) {
      n.constant = ParseConstant();
    } else {
      const Token column = lexer_.Next();
      if (column.kind != Token::Kind::Bracketed) Fail("atteso un campo tra parentesi quadre al posto di " + column.Describe());
      n.column = column.text;
      n.op = Mirrored(n.op);
    }
    out_.nodes_.push_back(std::move(n));
    return out_.nodes_.size() - 1;
  }

  Variant ParseConstant() {
    Token t = lexer_.Next();
    std::string sign;
    if (t.IsSymbol("-") || t.IsSymbol("+")) {
      sign = t.text;
      t = lexer_.Next();
      if (t.kind != Token::Kind::Number) Fail("atteso un numero dopo il segno al posto di " + t.Describe());
    }
    if (t.kind == Token::Kind::Number) return NumberValue(sign + t.text);
    if (t.kind == Token::Kind::SingleQuoted) return Variant(t.text);
    Fail("atteso un campo tra parentesi quadre, un numero o un testo tra apici al posto di " + t.Describe());
  }

  FilterExpression& out_;
  Lexer lexer_;
  std::size_t nesting_ = 0;
};

FilterExpression FilterExpression::Parse(const std::string& text) {
  FilterExpression f;
  f.text_ = text;
  try {
    Parser parser(f);
    f.root_ = parser.ParseOr();
    parser.ExpectEnd();
  } catch (const SqlError& e) {
    throw SqlError("Filtro non valido \"" + TextForMessage(text) + "\": " + e.what());
  }
  return f;
}

void FilterExpression::Bind(const TableFile& table, const std::string& tableName) {
  const auto& defs = table.fields();
  for (Node& n : nodes_) {
    if (n.kind != Node::Kind::Compare) continue;
    std::size_t i = 0;
    while (i < defs.size() && !SameName(defs[i].name, n.column)) ++i;
    if (i == defs.size())
      throw Error("Filtro \"" + text_ + "\": campo \"" + n.column + "\" non trovato nella tabella \"" + tableName + "\"");
    n.field = i;
    const DataType type = defs[i].dataType();
    try {
      n.coerced = CoerceToColumn(type, n.constant);
    } catch (const ConversionError&) {
      throw Error("Filtro \"" + text_ + "\": il valore " + n.constant.Describe() + " non si può confrontare con il campo \"" +
                  defs[i].name + "\" (" + std::string(DataTypeName(type)) + ")");
    }
  }
}

bool FilterExpression::Matches(const TableFile& table, std::size_t record) const {
  return Evaluate(root_, table, record);
}

bool FilterExpression::Evaluate(std::size_t index, const TableFile& table, std::size_t record) const {
  const Node& n = nodes_[index];
  switch (n.kind) {
    case Node::Kind::And: return Evaluate(n.left, table, record) && Evaluate(n.right, table, record);
    case Node::Kind::Or: return Evaluate(n.left, table, record) || Evaluate(n.right, table, record);
    case Node::Kind::Compare: {
      if (table.IsNull(record, n.field)) return false;
      const auto c = CompareCoerced(table.Value(record, n.field), n.coerced);
      return c && Holds(n.op, *c);
    }
  }
  return false;
}

}  // namespace molvera::paradox
