// The translation of the program's Jet SQL into SQLite's dialect (see jet_sql.h): Jet's quoting,
// brackets and literals become SQLite's, and the catalog statements and the delete of every row go
// to the storage engine.
#include "data/jet_sql.h"

#include <cctype>
#include <optional>
#include <vector>

#include "app/errors.h"
#include "app/text_codec.h"
#include "data/jet/collation.h"

namespace data {

namespace {

struct Token {
  enum class Type { Word, Number, Text, Bracketed, Symbol, Space };
  Type type;
  std::string text;  // Word/Number/Symbol/Space: as written; Text/Bracketed: the content
};

[[noreturn]] void SyntaxError(const std::string& detail) {
  throw app::RuntimeError(app::err::kDbSyntax, "Syntax error in statement: " + detail);
}

bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsWordChar(char c) {
  return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

// Reads a delimited run starting at sql[i] == open; a doubled closing character stands for one.
std::string ReadDelimited(const std::string& sql, size_t& i, char close, const char* what) {
  std::string content;
  ++i;
  while (true) {
    if (i >= sql.size()) SyntaxError(std::string("unclosed ") + what);
    if (sql[i] == close) {
      if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
        content.push_back(close);
        i += 2;
        continue;
      }
      ++i;
      return content;
    }
    content.push_back(sql[i++]);
  }
}

std::vector<Token> Tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      size_t start = i;
      while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
      tokens.push_back({Token::Type::Space, sql.substr(start, i - start)});
    } else if (c == '\'') {
      tokens.push_back({Token::Type::Text, ReadDelimited(sql, i, '\'', "text")});
    } else if (c == '"') {
      tokens.push_back({Token::Type::Text, ReadDelimited(sql, i, '"', "text")});
    } else if (c == '[') {
      tokens.push_back({Token::Type::Bracketed, ReadDelimited(sql, i, ']', "bracketed name")});
    } else if (c == '`') {
      tokens.push_back({Token::Type::Bracketed, ReadDelimited(sql, i, '`', "quoted name")});
    } else if (IsWordStart(c)) {
      size_t start = i;
      while (i < sql.size() && IsWordChar(sql[i]))
        ++i;
      tokens.push_back({Token::Type::Word, sql.substr(start, i - start)});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < sql.size() &&
                std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      size_t start = i;
      while (i < sql.size() &&
             (std::isdigit(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) {
        ++i;
      }
      if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        ++i;
        if (i < sql.size() && (sql[i] == '+' || sql[i] == '-')) ++i;
        while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i])))
          ++i;
      }
      tokens.push_back({Token::Type::Number, sql.substr(start, i - start)});
    } else {
      // Two-character operators stay together so that nothing is read apart.
      std::string symbol(1, c);
      if (i + 1 < sql.size()) {
        const std::string two = sql.substr(i, 2);
        if (two == "<>" || two == "<=" || two == ">=" || two == "!=") symbol = two;
      }
      i += symbol.size();
      tokens.push_back({Token::Type::Symbol, symbol});
    }
  }
  return tokens;
}

bool IsKeyword(const Token& token, const char* keyword) {
  return token.type == Token::Type::Word && app::EqualsIgnoreAsciiCase(token.text, keyword);
}

bool IsSymbol(const Token& token, const char* symbol) {
  return token.type == Token::Type::Symbol && token.text == symbol;
}

std::string QuoteText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// A table name written plainly or in brackets.
bool IsName(const Token& token) {
  return token.type == Token::Type::Word || token.type == Token::Type::Bracketed;
}

}  // namespace

std::string BracketedName(const std::string& name) {
  if (name.find_first_of("[]") != std::string::npos) {
    SyntaxError("the name '" + name +
                "' holds a bracket and cannot be written as a delimited name");
  }
  return "[" + name + "]";
}

std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace {

// The tokens that give the statement its shape: no blanks, no trailing semicolon (which ends the
// statement).
std::vector<Token> Significant(const std::vector<Token>& all) {
  std::vector<Token> tokens;
  for (const Token& token : all) {
    if (token.type != Token::Type::Space) tokens.push_back(token);
  }
  if (!tokens.empty() && IsSymbol(tokens.back(), ";")) tokens.pop_back();
  return tokens;
}

// SELECT * INTO new FROM old: a make-table, the only SELECT with INTO the program writes.
std::optional<TranslatedStatement> CopyTableStatement(const std::vector<Token>& tokens) {
  if (!IsKeyword(tokens[0], "SELECT")) return std::nullopt;
  bool hasInto = false;
  for (const Token& token : tokens)
    hasInto = hasInto || IsKeyword(token, "INTO");
  if (!hasInto) return std::nullopt;
  if (tokens.size() == 6 && IsSymbol(tokens[1], "*") && IsKeyword(tokens[2], "INTO") &&
      IsName(tokens[3]) && IsKeyword(tokens[4], "FROM") && IsName(tokens[5])) {
    TranslatedStatement result;
    result.kind = TranslatedStatement::Kind::CopyTable;
    result.table = tokens[3].text;
    result.sourceTable = tokens[5].text;
    return result;
  }
  SyntaxError("only \"SELECT * INTO table FROM table\" can create a table");
}

// DROP TABLE name
std::optional<TranslatedStatement> DropTableStatement(const std::vector<Token>& tokens) {
  if (!IsKeyword(tokens[0], "DROP")) return std::nullopt;
  if (tokens.size() == 3 && IsKeyword(tokens[1], "TABLE") && IsName(tokens[2])) {
    TranslatedStatement result;
    result.kind = TranslatedStatement::Kind::DropTable;
    result.table = tokens[2].text;
    return result;
  }
  SyntaxError("only \"DROP TABLE name\" can drop");
}

// DELETE [*] FROM name: every row of the table, which the engine can drop at once.
std::optional<TranslatedStatement> DeleteAllRowsStatement(const std::vector<Token>& tokens) {
  if (!IsKeyword(tokens[0], "DELETE")) return std::nullopt;
  const size_t from = tokens.size() > 1 && IsSymbol(tokens[1], "*") ? 2 : 1;
  if (tokens.size() == from + 2 && IsKeyword(tokens[from], "FROM") && IsName(tokens[from + 1])) {
    TranslatedStatement result;
    result.kind = TranslatedStatement::Kind::DeleteAllRows;
    result.table = tokens[from + 1].text;
    return result;
  }
  return std::nullopt;
}

bool IsComparison(const Token& token) {
  return token.type == Token::Type::Symbol &&
         (token.text == "=" || token.text == "<>" || token.text == "!=" || token.text == "<" ||
          token.text == ">" || token.text == "<=" || token.text == ">=");
}

// Text compares as Jet compares it, on both storage formats: a comparison with a text or a
// parameter, and each plain column of ORDER BY, name Jet's collation (it leaves numbers alone).
// The result marks the tokens of `all` that the collation follows.
std::vector<bool> CollationMarks(const std::vector<Token>& all) {
  std::vector<bool> collateAfter(all.size(), false);
  std::vector<size_t> words;  // indexes into `all` of the tokens that are not blanks
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].type != Token::Type::Space) words.push_back(i);
  }
  bool inOrderBy = false;
  for (size_t w = 0; w < words.size(); ++w) {
    const Token& token = all[words[w]];
    auto next = [&](size_t ahead) -> const Token* {
      return w + ahead < words.size() ? &all[words[w + ahead]] : nullptr;
    };
    if (IsComparison(token)) {
      const Token* operand = next(1);
      if (operand && (operand->type == Token::Type::Text || IsSymbol(*operand, "?"))) {
        collateAfter[words[w + 1]] = true;
      }
    }
    if (IsKeyword(token, "ORDER") && next(1) && IsKeyword(*next(1), "BY")) {
      inOrderBy = true;
      continue;
    }
    if (inOrderBy && IsName(token) && !IsKeyword(token, "BY") && !IsKeyword(token, "ASC") &&
        !IsKeyword(token, "DESC")) {
      // A plain column: followed by a comma, a direction, or the end of the statement.
      const Token* after = next(1);
      if (!after || IsSymbol(*after, ",") || IsSymbol(*after, ";") || IsKeyword(*after, "ASC") ||
          IsKeyword(*after, "DESC")) {
        collateAfter[words[w]] = true;
      }
    }
    if (IsKeyword(token, "LIMIT") || IsSymbol(token, ")")) inOrderBy = false;
  }
  return collateAfter;
}

// One word as SQLite writes it: Jet's True and False are 1 and 0.
std::string SqliteWord(const Token& token) {
  if (IsKeyword(token, "TRUE")) return "1";
  if (IsKeyword(token, "FALSE")) return "0";
  return token.text;
}

// The statement in SQLite's dialect, blanks kept, Jet's collation named after the marked tokens.
std::string SqliteText(const std::vector<Token>& all, const std::vector<bool>& collateAfter) {
  const std::string collate = std::string(" COLLATE ") + jet::kJetCollationName;
  std::string sql;
  bool afterDelete = false;
  for (size_t i = 0; i < all.size(); ++i) {
    const Token& token = all[i];
    if (i > 0 && collateAfter[i - 1]) sql += collate;
    switch (token.type) {
      case Token::Type::Space:
        sql += token.text;
        continue;
      case Token::Type::Text:
        sql += QuoteText(token.text);
        break;
      case Token::Type::Bracketed:
        sql += QuoteIdentifier(token.text);
        break;
      case Token::Type::Word:
        sql += SqliteWord(token);
        break;
      case Token::Type::Symbol:
        // "DELETE * FROM t" deletes the rows of t.
        if (afterDelete && token.text == "*") {
          afterDelete = false;
          continue;
        }
        sql += token.text == "!=" ? "<>" : token.text;
        break;
      case Token::Type::Number:
        sql += token.text;
        break;
    }
    afterDelete = IsKeyword(token, "DELETE");
  }
  if (!all.empty() && collateAfter.back()) sql += collate;
  return sql;
}

}  // namespace

TranslatedStatement TranslateJetSql(const std::string& jetSql) {
  const std::vector<Token> all = Tokenize(jetSql);
  const std::vector<Token> tokens = Significant(all);
  if (tokens.empty()) SyntaxError("empty statement");
  for (auto engineStatement : {CopyTableStatement, DropTableStatement, DeleteAllRowsStatement}) {
    if (std::optional<TranslatedStatement> statement = engineStatement(tokens)) return *statement;
  }
  TranslatedStatement result;
  result.sql = SqliteText(all, CollationMarks(all));
  return result;
}

}  // namespace data
