// Jet engine — field rules applied on writes: defaults, Required, AllowZeroLength and validation
// rules (the expression forms are listed in field_rules.h).
#include "data/jet/field_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <type_traits>

#include "data/jet/collation.h"
#include "data/jet/text.h"
#include "platform/os.h"

namespace jet {

void ThrowRuleError(int jetNumber, const std::string& message) {
  // The number is what callers branch on; the kind is the nearest the engine has.
  Error::Kind kind = jetNumber == kJetErrorValidationText || jetNumber == kJetErrorValidationRule
                         ? Error::Kind::OutOfRange
                         : Error::Kind::Required;
  throw RuleError(kind, jetNumber, message);
}

namespace {

// A value inside an expression, as Access's expression service sees it: Yes/No is the number
// -1 or 0, a date a number that remembers it is one.
struct Scalar {
  enum class Kind { Null, Number, Text, Date, Bool };
  Kind kind = Kind::Null;
  double number = 0;
  std::string text;

  static Scalar Num(double n) { return {Kind::Number, n, {}}; }
  static Scalar Str(std::string s) { return {Kind::Text, 0, std::move(s)}; }
  static Scalar Day(double d) { return {Kind::Date, d, {}}; }
  static Scalar Truth(bool b) { return {Kind::Bool, b ? -1.0 : 0.0, {}}; }
  bool isNull() const { return kind == Kind::Null; }
};

[[noreturn]] void Unsupported(const std::string& why) {
  throw Error(Error::Kind::NotSupported, why);
}
[[noreturn]] void Mismatch(const std::string& what) {
  throw Error(Error::Kind::TypeMismatch,
              "Data type mismatch in criteria expression (" + what + ")");
}

std::optional<double> NumberOfText(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string copy(text);
  char* end = nullptr;
  double d = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string TextOfNumber(double n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", n);
  return buffer;
}

double Numeric(const Scalar& s) {
  if (s.kind != Scalar::Kind::Text) return s.number;
  std::optional<double> n = NumberOfText(s.text);
  if (!n) Mismatch("'" + s.text + "' is not a number");
  return *n;
}

std::string Textual(const Scalar& s) {
  if (s.kind == Scalar::Kind::Text) return s.text;
  if (s.kind == Scalar::Kind::Bool) return s.number != 0 ? "True" : "False";
  return TextOfNumber(s.number);
}

std::optional<bool> Truth(const Scalar& s) {
  if (s.isNull()) return std::nullopt;
  if (s.kind == Scalar::Kind::Text) {
    if (EqualsIgnoreAsciiCase(s.text, "true") || EqualsIgnoreAsciiCase(s.text, "yes")) return true;
    if (EqualsIgnoreAsciiCase(s.text, "false") || EqualsIgnoreAsciiCase(s.text, "no")) {
      return false;
    }
  }
  return Numeric(s) != 0;
}

Scalar FromValue(const Value& v) {
  return std::visit(
      [](const auto& x) -> Scalar {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Null>) {
          return Scalar{};
        } else if constexpr (std::is_same_v<T, bool>) {
          return Scalar::Truth(x);
        } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                             std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                             std::is_same_v<T, double>) {
          return Scalar::Num(static_cast<double>(x));
        } else if constexpr (std::is_same_v<T, Currency> || std::is_same_v<T, Decimal>) {
          return Scalar::Num(x.ToDouble());
        } else if constexpr (std::is_same_v<T, DateTime>) {
          return Scalar::Day(x.days);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return Scalar::Str(x);
        } else if constexpr (std::is_same_v<T, Guid>) {
          return Scalar::Str(x.ToString());
        } else {
          Mismatch("binary data in an expression");
        }
      },
      v);
}

// Days from 1899-12-30 to a civil date.
double OleDay(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<double>(static_cast<long>(era) * 146097 + doe - 719468 + 25569);
}

Scalar Today(bool withTime) {
  const std::tm local = platform::LocalTime(std::time(nullptr));
  double days = OleDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  if (withTime) days += (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
  return Scalar::Day(days);
}

// #2020-03-31#, #3/31/2020#, either with a time (13:05[:07], or 1:05 PM).
std::optional<double> ParseDateLiteral(std::string_view text) {
  int a = 0, b = 0, c = 0, h = 0, mi = 0, s = 0, used = 0;
  std::string t(text);
  double days = 0;
  const char* rest = nullptr;
  if (std::sscanf(t.c_str(), "%d-%d-%d%n", &a, &b, &c, &used) == 3) {
    days = OleDay(a, b, c);
  } else if (std::sscanf(t.c_str(), "%d/%d/%d%n", &a, &b, &c, &used) == 3) {
    days = OleDay(c < 100 ? c + (c < 30 ? 2000 : 1900) : c, a, b);
  } else {
    used = 0;
  }
  rest = t.c_str() + used;
  while (*rest == ' ')
    ++rest;
  if (*rest) {
    int parts = std::sscanf(rest, "%d:%d:%d", &h, &mi, &s);
    if (parts < 2) return std::nullopt;
    if (std::strstr(rest, "PM") || std::strstr(rest, "pm")) h = h % 12 + 12;
    if ((std::strstr(rest, "AM") || std::strstr(rest, "am")) && h == 12) h = 0;
    days += (h * 3600 + mi * 60 + s) / 86400.0;
  } else if (used == 0) {
    return std::nullopt;
  }
  return days;
}

// Access's Like: * any run, ? one character, # one digit, [abc] [a-z] [!abc]; letters compared as
// text compares (case folded).
std::vector<std::string> CodePoints(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      n = 4;
    } else if (lead >= 0xE0) {
      n = 3;
    } else if (lead >= 0xC0) {
      n = 2;
    }
    n = std::min(n, text.size() - i);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

bool SameLetter(const std::string& a, const std::string& b) {
  return a == b || CompareJetText(a, b) == 0;
}

bool LikeAt(const std::vector<std::string>& s, size_t si, const std::vector<std::string>& p,
            size_t pi) {
  while (pi < p.size()) {
    const std::string& token = p[pi];
    if (token == "*") {
      for (size_t k = si; k <= s.size(); ++k) {
        if (LikeAt(s, k, p, pi + 1)) return true;
      }
      return false;
    }
    if (si >= s.size()) return false;
    if (token == "?") {
      // any one character
    } else if (token == "#") {
      if (s[si].size() != 1 || s[si][0] < '0' || s[si][0] > '9') return false;
    } else if (token == "[") {
      size_t close = pi + 1;
      while (close < p.size() && p[close] != "]")
        ++close;
      if (close >= p.size()) Unsupported("a Like pattern has [ without ]");
      size_t k = pi + 1;
      const bool negated = k < close && p[k] == "!";
      if (negated) ++k;
      bool found = false;
      if (k == close) found = true;  // "[]" matches nothing but is allowed; treat as literal
      for (; k < close; ++k) {
        if (k + 2 < close && p[k + 1] == "-") {
          if (CompareJetText(p[k], s[si]) <= 0 && CompareJetText(s[si], p[k + 2]) <= 0) {
            found = true;
          }
          k += 2;
        } else if (SameLetter(p[k], s[si])) {
          found = true;
        }
      }
      if (found == negated) return false;
      pi = close;
    } else if (!SameLetter(token, s[si])) {
      return false;
    }
    ++si;
    ++pi;
  }
  return si == s.size();
}

bool Like(std::string_view text, std::string_view pattern) {
  return LikeAt(CodePoints(text), 0, CodePoints(pattern), 0);
}

std::optional<int> Compare(const Scalar& a, const Scalar& b) {
  if (a.isNull() || b.isNull()) return std::nullopt;
  if (a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Text) {
    const int c = CompareJetText(a.text, b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  const double x = Numeric(a);
  const double y = Numeric(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

enum class Op {
  Literal,
  Column,
  Now,
  Date,
  Neg,
  Add,
  Sub,
  Mul,
  Div,
  Concat,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Between,
  In,
  IsNull,
  Like,
  And,
  Or,
  Xor,
  Not
};

}  // namespace

struct RuleExpression::Node {
  Op op = Op::Literal;
  Scalar literal;
  size_t column = 0;
  bool negated = false;  // Not Between / Not In / Is Not Null / Not Like
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = RuleExpression::Node;

std::unique_ptr<Node> Make(Op op, std::vector<std::unique_ptr<Node>> args = {}) {
  auto n = std::make_unique<Node>();
  n->op = op;
  n->args = std::move(args);
  return n;
}

struct Token {
  enum class Kind { End, Number, String, Date, Name, Word, Symbol };
  Kind kind = Kind::End;
  std::string text;  // Word: as written; Symbol: "<=", "(", ...
  double number = 0;
};

class Parser {
 public:
  Parser(std::string_view text, const TableDef& table, const ColumnDef* self)
      : text_(text), table_(table), self_(self) {
    Advance();
  }

  std::unique_ptr<Node> Whole() {
    auto root = ParseOr();
    if (token_.kind != Token::Kind::End) Unsupported("unexpected '" + token_.text + "'");
    return root;
  }

 private:
  bool IsWord(std::string_view word) const {
    return token_.kind == Token::Kind::Word && EqualsIgnoreAsciiCase(token_.text, word);
  }
  bool IsSymbol(std::string_view symbol) const {
    return token_.kind == Token::Kind::Symbol && token_.text == symbol;
  }
  void Expect(std::string_view symbol) {
    if (!IsSymbol(symbol)) Unsupported("'" + std::string(symbol) + "' expected");
    Advance();
  }

  void Advance() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
    token_ = Token{};
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < text_.size() &&
         std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      std::string number(text_.substr(pos_));
      char* end = nullptr;
      token_.number = std::strtod(number.c_str(), &end);
      token_.kind = Token::Kind::Number;
      token_.text = number.substr(0, static_cast<size_t>(end - number.c_str()));
      pos_ += token_.text.size();
      return;
    }
    if (c == '"' || c == '\'') {
      token_.kind = Token::Kind::String;
      for (++pos_;; ++pos_) {
        if (pos_ >= text_.size()) Unsupported("a text has no closing quote");
        if (text_[pos_] == c) {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
            token_.text += c;
            ++pos_;
            continue;
          }
          ++pos_;
          break;
        }
        token_.text += text_[pos_];
      }
      return;
    }
    if (c == '#' || c == '[') {
      const char close = c == '#' ? '#' : ']';
      const size_t end = text_.find(close, pos_ + 1);
      if (end == std::string_view::npos) Unsupported(std::string("no closing ") + close);
      token_.kind = c == '#' ? Token::Kind::Date : Token::Kind::Name;
      token_.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
        static_cast<unsigned char>(c) >= 0x80) {
      size_t end = pos_;
      while (end < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_' ||
              static_cast<unsigned char>(text_[end]) >= 0x80)) {
        ++end;
      }
      token_.kind = Token::Kind::Word;
      token_.text = std::string(text_.substr(pos_, end - pos_));
      pos_ = end;
      return;
    }
    for (const char* two : {"<>", "<=", ">="}) {
      if (text_.substr(pos_, 2) == two) {
        token_.kind = Token::Kind::Symbol;
        token_.text = two;
        pos_ += 2;
        return;
      }
    }
    if (std::string_view("=<>+-*/&(),.!").find(c) != std::string_view::npos) {
      token_.kind = Token::Kind::Symbol;
      token_.text = std::string(1, c);
      ++pos_;
      return;
    }
    Unsupported(std::string("the character '") + c + "'");
  }

  std::unique_ptr<Node> ParseOr() {
    auto left = ParseAnd();
    while (IsWord("Or") || IsWord("Xor")) {
      const Op op = IsWord("Or") ? Op::Or : Op::Xor;
      Advance();
      std::vector<std::unique_ptr<Node>> args;
      args.push_back(std::move(left));
      args.push_back(ParseAnd());
      left = Make(op, std::move(args));
    }
    return left;
  }

  std::unique_ptr<Node> ParseAnd() {
    auto left = ParseNot();
    while (IsWord("And")) {
      Advance();
      std::vector<std::unique_ptr<Node>> args;
      args.push_back(std::move(left));
      args.push_back(ParseNot());
      left = Make(Op::And, std::move(args));
    }
    return left;
  }

  std::unique_ptr<Node> ParseNot() {
    if (IsWord("Not")) {
      Advance();
      std::vector<std::unique_ptr<Node>> args;
      args.push_back(ParseNot());
      return Make(Op::Not, std::move(args));
    }
    return ParseComparison();
  }

  bool AtComparison() const {
    return IsSymbol("=") || IsSymbol("<>") || IsSymbol("<") || IsSymbol(">") || IsSymbol("<=") ||
           IsSymbol(">=") || IsWord("Between") || IsWord("In") || IsWord("Is") || IsWord("Like");
  }

  std::unique_ptr<Node> SelfColumn() {
    auto n = Make(Op::Column);
    n->column = self_->position;
    return n;
  }

  std::unique_ptr<Node> ParseComparison() {
    // A field's rule may leave out its left operand: ">0" is "[Field] > 0".
    std::unique_ptr<Node> left = self_ && AtComparison() ? SelfColumn() : ParseConcat();
    for (;;) {
      bool negated = false;
      if (IsWord("Not")) {
        Advance();
        negated = true;
        if (!IsWord("Between") && !IsWord("In") && !IsWord("Like")) {
          Unsupported("'Not' where Between, In or Like was expected");
        }
      }
      std::vector<std::unique_ptr<Node>> args;
      args.push_back(std::move(left));
      Op op;
      if (IsWord("Between")) {
        Advance();
        args.push_back(ParseConcat());
        if (!IsWord("And")) Unsupported("Between without And");
        Advance();
        args.push_back(ParseConcat());
        op = Op::Between;
      } else if (IsWord("In")) {
        Advance();
        Expect("(");
        args.push_back(ParseOr());
        while (IsSymbol(",")) {
          Advance();
          args.push_back(ParseOr());
        }
        Expect(")");
        op = Op::In;
      } else if (IsWord("Is")) {
        Advance();
        if (IsWord("Not")) {
          negated = true;
          Advance();
        }
        if (!IsWord("Null")) Unsupported("Is without Null");
        Advance();
        op = Op::IsNull;
      } else if (IsWord("Like")) {
        Advance();
        args.push_back(ParseConcat());
        op = Op::Like;
      } else {
        static constexpr std::pair<const char*, Op> kOps[] = {{"=", Op::Eq}, {"<>", Op::Ne},
                                                              {"<", Op::Lt}, {"<=", Op::Le},
                                                              {">", Op::Gt}, {">=", Op::Ge}};
        const std::pair<const char*, Op>* found = nullptr;
        for (const auto& candidate : kOps) {
          if (IsSymbol(candidate.first)) found = &candidate;
        }
        if (!found) return std::move(args[0]);
        Advance();
        args.push_back(ParseConcat());
        op = found->second;
      }
      left = Make(op, std::move(args));
      left->negated = negated;
    }
  }

  template <typename Next>
  std::unique_ptr<Node> Binary(Next next, std::initializer_list<std::pair<const char*, Op>> ops) {
    auto left = (this->*next)();
    for (;;) {
      const std::pair<const char*, Op>* found = nullptr;
      for (const auto& candidate : ops) {
        if (IsSymbol(candidate.first)) found = &candidate;
      }
      if (!found) return left;
      Advance();
      std::vector<std::unique_ptr<Node>> args;
      args.push_back(std::move(left));
      args.push_back((this->*next)());
      left = Make(found->second, std::move(args));
    }
  }
  std::unique_ptr<Node> ParseConcat() { return Binary(&Parser::ParseAdd, {{"&", Op::Concat}}); }
  std::unique_ptr<Node> ParseAdd() {
    return Binary(&Parser::ParseMul, {{"+", Op::Add}, {"-", Op::Sub}});
  }
  std::unique_ptr<Node> ParseMul() {
    return Binary(&Parser::ParseUnary, {{"*", Op::Mul}, {"/", Op::Div}});
  }

  std::unique_ptr<Node> ParseUnary() {
    if (IsSymbol("-")) {
      Advance();
      std::vector<std::unique_ptr<Node>> args;
      args.push_back(ParseUnary());
      return Make(Op::Neg, std::move(args));
    }
    if (IsSymbol("+")) Advance();
    return ParsePrimary();
  }

  std::unique_ptr<Node> Literal(Scalar value) {
    auto n = Make(Op::Literal);
    n->literal = std::move(value);
    Advance();
    return n;
  }

  std::unique_ptr<Node> ColumnNamed(const std::string& name) {
    const ColumnDef* column = table_.FindColumn(name);
    if (!column) Unsupported("it names '" + name + "', which is no field of the table");
    auto n = Make(Op::Column);
    n->column = column->position;
    return n;
  }

  std::unique_ptr<Node> ParsePrimary() {
    switch (token_.kind) {
      case Token::Kind::Number:
        return Literal(Scalar::Num(token_.number));
      case Token::Kind::String:
        return Literal(Scalar::Str(token_.text));
      case Token::Kind::Date: {
        std::optional<double> day = ParseDateLiteral(token_.text);
        if (!day) Unsupported("the date #" + token_.text + "#");
        return Literal(Scalar::Day(*day));
      }
      case Token::Kind::Name: {
        std::string name = token_.text;
        Advance();
        while (IsSymbol(".") || IsSymbol("!")) {  // [Table].[Field]: the field
          Advance();
          if (token_.kind != Token::Kind::Name && token_.kind != Token::Kind::Word) {
            Unsupported("a name expected after '.'");
          }
          name = token_.text;
          Advance();
        }
        return ColumnNamed(name);
      }
      case Token::Kind::Word: {
        if (IsWord("True") || IsWord("Yes") || IsWord("On")) return Literal(Scalar::Truth(true));
        if (IsWord("False") || IsWord("No") || IsWord("Off")) {
          return Literal(Scalar::Truth(false));
        }
        if (IsWord("Null")) return Literal(Scalar{});
        std::string name = token_.text;
        Advance();
        if (IsSymbol("(")) {
          Advance();
          Expect(")");
          if (EqualsIgnoreAsciiCase(name, "Date")) return Make(Op::Date);
          if (EqualsIgnoreAsciiCase(name, "Now")) return Make(Op::Now);
          Unsupported("the function " + name + "()");
        }
        return ColumnNamed(name);
      }
      case Token::Kind::Symbol:
        if (IsSymbol("(")) {
          Advance();
          auto inner = ParseOr();
          Expect(")");
          return inner;
        }
        Unsupported("unexpected '" + token_.text + "'");
      case Token::Kind::End:
        break;
    }
    Unsupported("the expression ends too soon");
  }

  std::string_view text_;
  size_t pos_ = 0;
  Token token_;
  const TableDef& table_;
  const ColumnDef* self_;
};

Scalar Eval(const Node& n, const std::vector<Value>& row);

std::optional<bool> Logical(const Node& n, const std::vector<Value>& row) {
  return Truth(Eval(n, row));
}

Scalar FromTruth(std::optional<bool> b) {
  return b ? Scalar::Truth(*b) : Scalar{};
}

Scalar Eval(const Node& n, const std::vector<Value>& row) {
  switch (n.op) {
    case Op::Literal:
      return n.literal;
    case Op::Column:
      if (n.column >= row.size()) Unsupported("a default value names a field");
      return FromValue(row[n.column]);
    case Op::Now:
      return Today(true);
    case Op::Date:
      return Today(false);
    case Op::Neg: {
      Scalar a = Eval(*n.args[0], row);
      return a.isNull() ? a : Scalar::Num(-Numeric(a));
    }
    case Op::Concat: {
      Scalar a = Eval(*n.args[0], row);
      Scalar b = Eval(*n.args[1], row);
      if (a.isNull() && b.isNull()) return Scalar{};
      return Scalar::Str((a.isNull() ? "" : Textual(a)) + (b.isNull() ? "" : Textual(b)));
    }
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div: {
      Scalar a = Eval(*n.args[0], row);
      Scalar b = Eval(*n.args[1], row);
      if (a.isNull() || b.isNull()) return Scalar{};
      if (n.op == Op::Add && a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Text) {
        return Scalar::Str(a.text + b.text);
      }
      const double x = Numeric(a);
      const double y = Numeric(b);
      const bool date = a.kind == Scalar::Kind::Date || b.kind == Scalar::Kind::Date;
      switch (n.op) {
        case Op::Add:
          return date ? Scalar::Day(x + y) : Scalar::Num(x + y);
        case Op::Sub:
          return date && !(a.kind == Scalar::Kind::Date && b.kind == Scalar::Kind::Date)
                     ? Scalar::Day(x - y)
                     : Scalar::Num(x - y);
        case Op::Mul:
          return Scalar::Num(x * y);
        default:
          if (y == 0) throw Error(Error::Kind::OutOfRange, "Division by zero");
          return Scalar::Num(x / y);
      }
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
      std::optional<int> c = Compare(Eval(*n.args[0], row), Eval(*n.args[1], row));
      if (!c) return Scalar{};
      switch (n.op) {
        case Op::Eq:
          return Scalar::Truth(*c == 0);
        case Op::Ne:
          return Scalar::Truth(*c != 0);
        case Op::Lt:
          return Scalar::Truth(*c < 0);
        case Op::Le:
          return Scalar::Truth(*c <= 0);
        case Op::Gt:
          return Scalar::Truth(*c > 0);
        default:
          return Scalar::Truth(*c >= 0);
      }
    }
    case Op::Between: {
      Scalar x = Eval(*n.args[0], row);
      std::optional<int> low = Compare(x, Eval(*n.args[1], row));
      std::optional<int> high = Compare(x, Eval(*n.args[2], row));
      if (!low || !high) return Scalar{};
      return Scalar::Truth((*low >= 0 && *high <= 0) != n.negated);
    }
    case Op::In: {
      Scalar x = Eval(*n.args[0], row);
      if (x.isNull()) return Scalar{};
      bool unknown = false;
      for (size_t i = 1; i < n.args.size(); ++i) {
        std::optional<int> c = Compare(x, Eval(*n.args[i], row));
        if (!c) {
          unknown = true;
        } else if (*c == 0) {
          return Scalar::Truth(!n.negated);
        }
      }
      return unknown ? Scalar{} : Scalar::Truth(n.negated);
    }
    case Op::IsNull:
      return Scalar::Truth(Eval(*n.args[0], row).isNull() != n.negated);
    case Op::Like: {
      Scalar x = Eval(*n.args[0], row);
      Scalar pattern = Eval(*n.args[1], row);
      if (x.isNull() || pattern.isNull()) return Scalar{};
      return Scalar::Truth(Like(Textual(x), Textual(pattern)) != n.negated);
    }
    case Op::And: {
      std::optional<bool> a = Logical(*n.args[0], row);
      if (a == false) return Scalar::Truth(false);
      std::optional<bool> b = Logical(*n.args[1], row);
      if (b == false) return Scalar::Truth(false);
      return a && b ? Scalar::Truth(true) : Scalar{};
    }
    case Op::Or: {
      std::optional<bool> a = Logical(*n.args[0], row);
      if (a == true) return Scalar::Truth(true);
      std::optional<bool> b = Logical(*n.args[1], row);
      if (b == true) return Scalar::Truth(true);
      return a && b ? Scalar::Truth(false) : Scalar{};
    }
    case Op::Xor: {
      std::optional<bool> a = Logical(*n.args[0], row);
      std::optional<bool> b = Logical(*n.args[1], row);
      return a && b ? Scalar::Truth(*a != *b) : Scalar{};
    }
    case Op::Not: {
      std::optional<bool> a = Logical(*n.args[0], row);
      return FromTruth(a ? std::optional<bool>(!*a) : std::nullopt);
    }
  }
  return Scalar{};
}

std::string FieldName(const std::string& table, const std::string& column) {
  return table + "." + column;
}

// An expression's value as a value of `column`'s type, converted as Jet converts on a write.
Value ToColumnValue(const Scalar& s, const ColumnDef& column) {
  if (s.isNull()) return Null{};
  auto whole = [&](double low, double high) {
    const double n = std::nearbyint(Numeric(s));
    if (!(n >= low && n <= high)) {
      throw Error(Error::Kind::OutOfRange,
                  "the default value of field '" + column.name + "' is out of range for its type");
    }
    return n;
  };
  switch (column.type) {
    case ColumnType::Boolean:
      return *Truth(s);
    case ColumnType::Byte:
      return static_cast<uint8_t>(whole(0, 255));
    case ColumnType::Integer:
      return static_cast<int16_t>(whole(-32768, 32767));
    case ColumnType::Long:
      return static_cast<int32_t>(
          whole(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    case ColumnType::Currency: {
      const double scaled = std::nearbyint(Numeric(s) * 10000.0);
      if (!(std::fabs(scaled) < 9.2233720368547758e18)) {
        throw Error(Error::Kind::OutOfRange,
                    "the default value of field '" + column.name + "' is out of range");
      }
      return Currency{static_cast<int64_t>(scaled)};
    }
    case ColumnType::Single:
      return static_cast<float>(Numeric(s));
    case ColumnType::Double:
      return Numeric(s);
    case ColumnType::DateTime:
      return DateTime{Numeric(s)};
    case ColumnType::Text:
    case ColumnType::Memo: {
      std::string text = Textual(s);
      std::optional<std::u16string> units = Utf8ToUtf16(text);
      if (column.type == ColumnType::Text && units && units->size() > column.maxChars()) {
        throw Error(Error::Kind::TooLong,
                    "the default value of field '" + column.name + "' is longer than the field");
      }
      return text;
    }
    case ColumnType::Numeric: {
      std::optional<Decimal> d =
          s.kind == Scalar::Kind::Text
              ? Decimal::FromText(s.text, column.precision, column.scale)
              : Decimal::FromDouble(s.number, column.precision, column.scale);
      if (!d) {
        throw Error(Error::Kind::OutOfRange,
                    "the default value of field '" + column.name + "' is out of range");
      }
      return *d;
    }
    default:
      Unsupported("a default value for a field of type " +
                  std::string(ColumnTypeName(column.type)));
  }
}

}  // namespace

RuleExpression::RuleExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
RuleExpression::RuleExpression(RuleExpression&&) noexcept = default;
RuleExpression& RuleExpression::operator=(RuleExpression&&) noexcept = default;
RuleExpression::~RuleExpression() = default;

RuleExpression RuleExpression::Parse(std::string_view text, const TableDef& table,
                                     const ColumnDef* self) {
  return RuleExpression(Parser(text, table, self).Whole());
}

bool RuleExpression::Passes(const std::vector<Value>& row) const {
  return Logical(*root_, row) != false;
}

Value RuleExpression::ValueFor(const ColumnDef& column) const {
  return ToColumnValue(Eval(*root_, {}), column);
}

struct TableRules::Column {
  ColumnDef def;
  size_t position = 0;
  std::string name;
  bool text = false;
  bool autoNumber = false;
  std::optional<RuleExpression> defaultValue;
  std::string defaultText;
  std::string defaultProblem;
  bool required = false;
  bool zeroLengthRefused = false;
  std::optional<RuleExpression> rule;
  std::string ruleText;
  std::string validationText;
  std::string ruleProblem;
};

TableRules::TableRules() = default;
TableRules::TableRules(TableRules&&) noexcept = default;
TableRules& TableRules::operator=(TableRules&&) noexcept = default;
TableRules::~TableRules() = default;

namespace {

std::string TextProperty(const PropertyList* list, std::string_view name) {
  if (!list) return {};
  const Property* p = list->Find(name);
  std::optional<std::string> text = p ? p->Text() : std::nullopt;
  return text ? *text : std::string();
}

std::optional<bool> FlagProperty(const PropertyList* list, std::string_view name) {
  if (!list) return std::nullopt;
  const Property* p = list->Find(name);
  return p ? p->Flag() : std::nullopt;
}

bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

TableRules TableRules::Read(const TableDef& table, const TableProperties& properties) {
  TableRules rules;
  rules.table_ = table.name;
  for (const ColumnDef& def : table.columns) {
    const PropertyList* list = properties.Column(def.name);
    if (!list) continue;
    Column column;
    column.def = def;
    column.position = def.position;
    column.name = def.name;
    column.text = def.type == ColumnType::Text || def.type == ColumnType::Memo;
    column.autoNumber = def.isAutoNumber();
    column.required =
        FlagProperty(list, "Required").value_or(false) && def.type != ColumnType::Boolean;
    // Without the property a zero-length text is allowed (tables made by DDL or other writers).
    column.zeroLengthRefused = column.text && !FlagProperty(list, "AllowZeroLength").value_or(true);
    column.defaultText = TextProperty(list, "DefaultValue");
    if (!Blank(column.defaultText) && !column.autoNumber) {
      std::string_view expression = column.defaultText;
      while (!expression.empty() && expression.front() == ' ')
        expression.remove_prefix(1);
      if (!expression.empty() && expression.front() == '=') expression.remove_prefix(1);
      try {
        column.defaultValue = RuleExpression::Parse(expression, table, nullptr);
      } catch (const Error& e) {
        column.defaultProblem = e.what();
      }
    }
    column.ruleText = TextProperty(list, "ValidationRule");
    column.validationText = TextProperty(list, "ValidationText");
    if (!Blank(column.ruleText)) {
      try {
        column.rule = RuleExpression::Parse(column.ruleText, table, &def);
      } catch (const Error& e) {
        column.ruleProblem = e.what();
      }
    }
    if (column.required || column.zeroLengthRefused || column.defaultValue ||
        !column.defaultProblem.empty() || column.rule || !column.ruleProblem.empty()) {
      rules.columns_.push_back(std::move(column));
    }
  }
  rules.tableRuleText_ = TextProperty(&properties.table, "ValidationRule");
  rules.tableValidationText_ = TextProperty(&properties.table, "ValidationText");
  if (!Blank(rules.tableRuleText_)) {
    try {
      rules.tableRule_ = RuleExpression::Parse(rules.tableRuleText_, table, nullptr);
    } catch (const Error& e) {
      rules.tableRuleProblem_ = e.what();
    }
  }
  return rules;
}

bool TableRules::empty() const {
  return columns_.empty() && Blank(tableRuleText_);
}

void TableRules::ApplyDefaults(std::vector<Value>& values) const {
  for (const Column& column : columns_) {
    if (column.position >= values.size() || !IsNull(values[column.position])) continue;
    if (!column.defaultProblem.empty()) {
      throw Error(Error::Kind::NotSupported,
                  "Cannot add a row to table '" + table_ + "': the default value '" +
                      column.defaultText + "' of field '" + column.name +
                      "' is not one this program can evaluate (" + column.defaultProblem + ").");
    }
    if (column.defaultValue) values[column.position] = column.defaultValue->ValueFor(column.def);
  }
}

void TableRules::Check(const std::vector<Value>& row, const std::vector<bool>* changed) const {
  auto refuseUnevaluable = [&](const std::string& rule, const std::string& owner,
                               const std::string& why) {
    throw Error(Error::Kind::NotSupported, "Cannot change table '" + table_ +
                                               "': the validation rule '" + rule + "' of " + owner +
                                               " is not one this program can evaluate (" + why +
                                               "), and Access would check it.");
  };
  for (const Column& column : columns_) {
    if (changed && (column.position >= changed->size() || !(*changed)[column.position])) continue;
    if (column.position >= row.size()) continue;
    const Value& value = row[column.position];
    if (column.required && IsNull(value) && !column.autoNumber) {
      ThrowRuleError(kJetErrorRequired, "The field '" + FieldName(table_, column.name) +
                                            "' cannot contain a Null value because the Required "
                                            "property for this field is set to True. Enter a "
                                            "value in this field.");
    }
    if (column.zeroLengthRefused) {
      const std::string* text = std::get_if<std::string>(&value);
      if (text && text->empty()) {
        ThrowRuleError(kJetErrorZeroLength, "Field '" + FieldName(table_, column.name) +
                                                "' cannot be a zero-length string.");
      }
    }
    if (!column.ruleProblem.empty()) {
      refuseUnevaluable(column.ruleText, "field '" + column.name + "'", column.ruleProblem);
    }
    if (column.rule && !column.rule->Passes(row)) {
      if (!Blank(column.validationText)) {
        ThrowRuleError(kJetErrorValidationText, column.validationText);
      }
      ThrowRuleError(kJetErrorValidationRule,
                     "One or more values are prohibited by the validation rule '" +
                         column.ruleText + "' set for '" + FieldName(table_, column.name) +
                         "'. Enter a value that the expression for this field can accept.");
    }
  }
  if (!tableRuleProblem_.empty()) {
    refuseUnevaluable(tableRuleText_, "the table", tableRuleProblem_);
  }
  if (tableRule_ && !tableRule_->Passes(row)) {
    if (!Blank(tableValidationText_)) ThrowRuleError(kJetErrorValidationText, tableValidationText_);
    ThrowRuleError(kJetErrorValidationRule,
                   "One or more values are prohibited by the validation rule '" + tableRuleText_ +
                       "' set for '" + table_ +
                       "'. Enter a value that the expression for this field can accept.");
  }
}

}  // namespace jet
