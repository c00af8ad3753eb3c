// The emitter: clauses and expressions of T-SQL as SQLite text.
#include <algorithm>
#include <array>

#include "db/TsqlInternal.h"

namespace jc::db::tsql::detail {

namespace {

// Keywords that may appear inside the clauses the emitter passes through.
bool IsClauseKeyword(const std::string& u) {
  static constexpr std::array<std::string_view, 37> ok = {
      "SELECT", "DISTINCT", "ALL", "FROM", "WHERE", "AND", "OR", "NOT", "NULL", "IS",
      "IN", "EXISTS", "BETWEEN", "LIKE", "ESCAPE", "AS", "ON", "JOIN", "INNER", "OUTER",
      "FULL", "CROSS", "LEFT", "RIGHT", "GROUP", "BY", "HAVING", "ORDER", "ASC", "DESC",
      "UNION", "EXCEPT", "INTERSECT", "CASE", "WHEN", "THEN", "ELSE"};
  return u == "END" || u == "VALUES" || std::find(ok.begin(), ok.end(), u) != ok.end();
}

}  // namespace

// Inline mode quotes the literal's text and doubles each single quote, so O'Neil becomes 'O''Neil'
// COLLATE TSQL. Otherwise it emits a bound parameter numbered from 1, because literal indexes
// start at 0: literal 0 becomes ?1. Both forms carry COLLATE TSQL.
std::string Emitter::StringLiteral(const Token& t) const {
  if (inline_) {
    std::string r = "'";
    for (char c : tokens_.literals[static_cast<std::size_t>(t.literal)]) {
      if (c == '\'') r.push_back('\'');
      r.push_back(c);
    }
    return r + "' COLLATE TSQL";
  }
  return "?" + std::to_string(t.literal + 1) + " COLLATE TSQL";
}

// Each token becomes a Piece: an operand, an additive or multiplicative operator, or a boundary
// such as a keyword, comma or comparison. Fold then joins the pieces. A parenthesized group is
// translated by a recursive call, so every nesting level handles its own TOP and its own FROM
// state.
std::string Emitter::Range(const std::vector<Token>& v, std::size_t b, std::size_t e) {
  std::vector<Piece> pieces;
  std::string limit;
  bool compound = false;
  // In a FROM clause a name after FROM, JOIN or a comma names a table; a
  // table named without its database is one of master's.
  bool inFrom = false;
  bool expectTable = false;
  std::size_t i = b;
  // Keywords are stored upper-cased in pieces, so comparing against upper-case words matches
  // however the source spelled them.
  auto lastIs = [&](std::initializer_list<std::string_view> words) {
    if (pieces.empty()) return false;
    for (auto w : words)
      if (pieces.back().text == w) return true;
    return false;
  };
  while (i < e) {
    const Token& t = v[i];
    switch (t.kind) {
      case TokKind::String:
        pieces.push_back({StringLiteral(t), PK::Operand});
        ++i;
        break;
      case TokKind::Number:
        pieces.push_back({std::string(t.text), PK::Operand});
        ++i;
        break;
      case TokKind::Word:
      case TokKind::QuotedIdent: {
        // A word directly followed by '(' is a call. This lets LEFT( and RIGHT( be the string
        // functions rather than the join keywords.
        const bool call = i + 1 < e && IsP(v[i + 1], "(") && t.kind == TokKind::Word;
        if (IsKeyword(t) && !(call && (Is(t, "LEFT") || Is(t, "RIGHT")))) {
          const std::string u = Upper(t.text);
          // TOP is accepted only once per range and only right after SELECT, DISTINCT or ALL. It
          // takes a number literal, bare or in parentheses. Both TOP 5 and TOP (5) leave limit "5"
          // and drop every TOP token from the output.
          if (u == "TOP") {
            if (!lastIs({"SELECT", "DISTINCT", "ALL"}) || !limit.empty()) SyntaxNear(t);
            std::size_t j = i + 1;
            bool paren = j < e && IsP(v[j], "(");
            if (paren) ++j;
            if (j >= e || v[j].kind != TokKind::Number) SyntaxNear(t);
            limit = std::string(v[j].text);
            ++j;
            if (paren) {
              if (j >= e || !IsP(v[j], ")")) SyntaxNear(t);
              ++j;
            }
            if (j < e && (Is(v[j], "PERCENT") || Is(v[j], "WITH")))
              Fail("TOP ... " + Upper(v[j].text) + " is not supported by the embedded store.");
            i = j;
            break;
          }
          // The collation name is consumed together with COLLATE, hence i += 2. The previous
          // operand's text gets COLLATE BINARY appended.
          if (u == "COLLATE") {
            // A binary collation on an operand: the comparison is exact
            // (letter case and trailing blanks count). Other collations
            // would need rules the store does not have.
            if (pieces.empty() || pieces.back().kind != PK::Operand || i + 1 >= e || v[i + 1].kind != TokKind::Word ||
                !(Is(v[i + 1], "LATIN1_GENERAL_BIN") || Is(v[i + 1], "LATIN1_GENERAL_BIN2")))
              Fail("COLLATE takes Latin1_General_BIN or Latin1_General_BIN2 on an operand in the embedded store.");
            pieces.back().text += " COLLATE BINARY";
            i += 2;
            break;
          }
          if (!IsClauseKeyword(u)) Fail("Incorrect syntax near the keyword '" + std::string(t.text) + "'.");
          if (u == "UNION" || u == "EXCEPT" || u == "INTERSECT") compound = true;
          // FROM and JOIN start the table position. AS and the join modifiers leave the state
          // unchanged. ON keeps inFrom but ends the table position. Any other keyword leaves the
          // FROM clause.
          if (u == "FROM" || u == "JOIN") {
            inFrom = true;
            expectTable = true;
          } else if (u != "AS" && u != "INNER" && u != "LEFT" && u != "RIGHT" && u != "OUTER" && u != "FULL" &&
                     u != "CROSS") {
            inFrom = u == "ON" ? inFrom : false;
            expectTable = false;
          }
          // NULL is an operand so it can stand inside an arithmetic run. Every other keyword is a
          // boundary that ends the run.
          pieces.push_back({u, u == "NULL" ? PK::Operand : PK::Boundary});
          ++i;
          break;
        }
        if (call) {
          std::size_t close = MatchParen(v, i + 1, e);
          pieces.push_back({Call(v, i, close), PK::Operand});
          i = close + 1;
          break;
        }
        std::size_t next = 0;
        // The table name gets its schema from ParseTableName. Lock hints right after it are
        // checked and dropped.
        if (expectTable) {
          expectTable = false;
          TableName table = ParseTableName(v, i, e);
          pieces.push_back({table.Sql(), PK::Operand});
          i = SkipLockHints(v, table.end, e);
          break;
        }
        pieces.push_back({NameChain(v, i, e, next), PK::Operand});
        i = next;
        break;
      }
      case TokKind::Punct: {
        const std::string_view p = t.text;
        // Clearing expectTable keeps a derived table such as FROM (SELECT ...) from being read as
        // a table name. The whole group becomes one operand.
        if (p == "(") {
          expectTable = false;
          std::size_t close = MatchParen(v, i, e);
          pieces.push_back({"(" + Range(v, i + 1, close) + ")", PK::Operand});
          i = close + 1;
        } else if (p == "+") {
          pieces.push_back({"+", PK::Plus});
          ++i;
        } else if (p == "-") {
          pieces.push_back({"-", PK::Minus});
          ++i;
        } else if (p == "*") {
          // '*' after an operand multiplies. Anywhere else, as in SELECT *, it is an operand
          // itself.
          const bool binary = !pieces.empty() && pieces.back().kind == PK::Operand;
          pieces.push_back({"*", binary ? PK::Mul : PK::Operand});
          ++i;
        } else if (p == "/" || p == "%") {
          pieces.push_back({std::string(p), PK::Mul});
          ++i;
        } else if (p == "," || p == "=" || p == "<>" || p == "!=" || p == "<" || p == ">" || p == "<=" ||
                   p == ">=") {
          // Inside FROM, a comma introduces another table, as in FROM a, b.
          expectTable = inFrom && p == ",";
          pieces.push_back({std::string(p), PK::Boundary});
          ++i;
        } else if (p == "!<") {
          // !< means not less than, which is >=. Likewise !> becomes <=.
          pieces.push_back({">=", PK::Boundary});
          ++i;
        } else if (p == "!>") {
          pieces.push_back({"<=", PK::Boundary});
          ++i;
        } else {
          SyntaxNear(t);
        }
        break;
      }
    }
  }
  std::string out = Fold(pieces);
  if (!limit.empty()) {
    // The LIMIT is appended to the end of the whole range, so with a compound it would cover every
    // part, not just the one that had TOP.
    if (compound) Fail("TOP in one part of a UNION is not supported by the embedded store.");
    out += " LIMIT " + limit;
  }
  return out;
}

std::size_t Emitter::SkipLockHints(const std::vector<Token>& v, std::size_t i, std::size_t e) {
  // WITH (UPDLOCK, HOLDLOCK) after a table: the server keeps the rows read
  // locked against other writers to the end of the transaction. A store
  // transaction that writes takes its database file's write lock with its
  // first write, and no other writer gets in before it ends, so the hints
  // ask for nothing more here. Any other hint is refused.
  if (i >= e || !Is(v[i], "WITH") || i + 1 >= e || !IsP(v[i + 1], "(")) return i;
  const std::size_t close = MatchParen(v, i + 1, e);
  bool expectHint = true;
  // Hints must alternate with commas. For WITH (UPDLOCK, HOLDLOCK), UPDLOCK clears expectHint, the
  // comma sets it, and HOLDLOCK clears it again. Repeating a hint passes.
  for (std::size_t j = i + 2; j < close; ++j) {
    if (expectHint && (Is(v[j], "UPDLOCK") || Is(v[j], "HOLDLOCK") || Is(v[j], "ROWLOCK"))) {
      expectHint = false;
    } else if (!expectHint && IsP(v[j], ",")) {
      expectHint = true;
    } else {
      Fail("Table hints other than UPDLOCK, HOLDLOCK and ROWLOCK are not supported by the embedded store.");
    }
  }
  // An empty list or a trailing comma leaves expectHint set, and is reported near the ')'.
  if (expectHint) SyntaxNear(v[close]);
  return close + 1;
}

std::string Emitter::NameChain(const std::vector<Token>& v, std::size_t i, std::size_t e, std::size_t& next) {
  std::vector<std::string> parts{NameOf(v[i])};
  std::size_t j = i + 1;
  bool star = false;
  // Two dots in a row record an empty part, so DB..T yields parts DB, "" and T. A '.*' ends the
  // chain.
  while (j < e && IsP(v[j], ".")) {
    if (j + 1 < e && IsP(v[j + 1], ".")) {
      parts.emplace_back();
      ++j;
      continue;
    }
    if (j + 1 < e && IsP(v[j + 1], "*")) {
      star = true;
      j += 2;
      break;
    }
    if (j + 1 >= e || !IsName(v[j + 1])) SyntaxNear(v[j]);
    parts.push_back(NameOf(v[j + 1]));
    j += 2;
  }
  next = j;
  std::string r;
  if (parts.size() >= 3) {
    // database.schema.object[.column]: the schema part names nothing here.
    if (parts.size() > 4) Fail("The object name contains more than the maximum number of prefixes.");
    // The database part picks the SQLite schema, and the middle part, parts[1], is dropped.
    // DB.dbo.T.c keeps the table and the column.
    r = QuoteIdent(SchemaFor(parts[0])) + "." + QuoteIdent(parts[2]);
    if (parts.size() == 4) r += "." + QuoteIdent(parts[3]);
  } else {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // Chains of one or two parts may not contain an empty part.
      if (parts[k].empty()) SyntaxNear(v[i]);
      if (k) r += ".";
      r += QuoteIdent(parts[k]);
    }
  }
  if (star) r += ".*";
  return r;
}

std::string Emitter::Fold(std::vector<Piece>& pieces) {
  std::string out;
  std::size_t i = 0;
  auto append = [&](const std::string& s) {
    if (!out.empty()) out.push_back(' ');
    out += s;
  };
  // Each pass either appends one boundary or folds one run. A run always takes at least its first
  // piece, so i always advances.
  while (i < pieces.size()) {
    if (pieces[i].kind == PK::Boundary) {
      append(pieces[i].text);
      ++i;
      continue;
    }
    // A run: operands and arithmetic operators up to the next boundary or
    // two adjacent operands (an alias without AS).
    std::vector<std::string> terms{""};
    std::vector<char> ops;
    bool expectOperand = true;
    bool hasPlus = false;
    std::size_t j = i;
    for (; j < pieces.size(); ++j) {
      const Piece& p = pieces[j];
      if (p.kind == PK::Boundary) break;
      if (p.kind == PK::Operand) {
        // A second operand with no operator in between ends the run, so "col alias" is emitted as
        // two runs.
        if (!expectOperand) break;
        std::string& term = terms.back();
        // No space follows a unary sign, so -x stays "-x".
        if (!term.empty() && term.back() != '-' && term.back() != '+') term.push_back(' ');
        term += p.text;
        expectOperand = false;
      } else if (expectOperand) {
        // unary sign
        std::string& term = terms.back();
        if (!term.empty()) term.push_back(' ');
        // A unary minus is kept and a unary plus is dropped.
        if (p.kind == PK::Minus) term += "-";
        else if (p.kind != PK::Plus) term += p.text;
      } else if (p.kind == PK::Mul) {
        terms.back() += " " + p.text;
        expectOperand = true;
      } else {
        ops.push_back(p.kind == PK::Plus ? '+' : '-');
        if (p.kind == PK::Plus) hasPlus = true;
        terms.emplace_back();
        expectOperand = true;
      }
    }
    // Without any '+', the chain is kept as written. With one, each '+' becomes a left-nested
    // tsql_add and each '-' stays. For example, a + b - c + d becomes tsql_add(tsql_add(a, b) - c,
    // d).
    std::string acc = terms[0];
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (!hasPlus) acc += std::string(" ") + ops[k] + " " + terms[k + 1];
      else if (ops[k] == '+') acc = "tsql_add(" + acc + ", " + terms[k + 1] + ")";
      else acc += " - " + terms[k + 1];
    }
    append(acc);
    i = j;
  }
  return out;
}

}  // namespace jc::db::tsql::detail
