// Jet engine — the field rules Access applies when a row is written: DefaultValue filled in for a
// column an INSERT leaves Null, Required and AllowZeroLength, and the validation rules of the
// columns and of the table. The Database's write path calls it before a row is written (WriteRules,
// relationships.h), so a refused row leaves the file untouched.
//
// Validation rules and defaults are Access expressions. This engine evaluates their simple forms:
// literals (numbers, "text", #dates#, True/False/Yes/No, Null), the column or [other columns],
// Date() and Now(), + - * / & and unary minus, comparisons, Between ... And ..., In (...),
// Is [Not] Null, [Not] Like (with * ? # [a-z] [!x]), And, Or, Xor, Not, parentheses. A field's
// rule may start with its operator (">0", "Between 1 And 9", "Is Not Null"): the column is the
// left operand. A rule passes unless it is False (Null passes, as in Access). A rule or default of
// any other form makes the table refuse the writes that would need it, naming the rule.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/error.h"
#include "data/jet/properties.h"
#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet {

// Access's numbers for the rules a write can break (Jet 4's error list, jeterr40: the texts are
// those of Microsoft's "Access error" reference pages for each number).
inline constexpr int kJetErrorRelatedRecordsExist =
    3200;  // "... table 'X' includes related records."
inline constexpr int kJetErrorRelatedRecordRequired =
    3201;                                             // "... a related record is required ..."
inline constexpr int kJetErrorRequired = 3314;        // Null in a Required field
inline constexpr int kJetErrorZeroLength = 3315;      // "" where AllowZeroLength is No
inline constexpr int kJetErrorValidationText = 3316;  // a rule broken: its ValidationText
inline constexpr int kJetErrorValidationRule = 3317;  // a rule broken, no ValidationText

// A write refused by a rule of the table, with Access's number for it (also accessNumber(), which
// survives the virtual tables' copy of the error).
class RuleError : public Error {
 public:
  RuleError(Kind kind, int jetNumber, const std::string& message)
      : Error(kind, message, jetNumber) {}
  int jetNumber() const { return accessNumber(); }
};
// The one place that makes these errors (and the error kind each number travels as).
[[noreturn]] void ThrowRuleError(int jetNumber, const std::string& message);

// A parsed Access expression (a validation rule or a default value).
class RuleExpression {
 public:
  // `self`: the column a field's rule belongs to (nullptr for a table's rule or a default).
  // Throws NotSupported, saying why, for a form this engine does not evaluate.
  static RuleExpression Parse(std::string_view text, const TableDef& table, const ColumnDef* self);
  RuleExpression(RuleExpression&&) noexcept;
  RuleExpression& operator=(RuleExpression&&) noexcept;
  ~RuleExpression();

  // The rule over one row (column-position order): false only when the expression is False.
  // Throws TypeMismatch where Access would (text compared with a number that is not one).
  bool Passes(const std::vector<Value>& row) const;
  // The expression's value for `column` (a default: no column may be named). Throws
  // NotSupported when it names a column, TypeMismatch / OutOfRange / TooLong when the value
  // does not fit the column.
  Value ValueFor(const ColumnDef& column) const;

  struct Node;

 private:
  explicit RuleExpression(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

// The field rules of one table, read from its properties.
class TableRules {
 public:
  static TableRules Read(const TableDef& table, const TableProperties& properties);
  TableRules(TableRules&&) noexcept;
  TableRules& operator=(TableRules&&) noexcept;
  ~TableRules();

  // True when the table has nothing to check or fill (no cost on such tables).
  bool empty() const;
  // INSERT: fills each Null column that has a DefaultValue (an autonumber is left to the
  // writer). Throws NotSupported, before anything is written, for a default it cannot evaluate.
  void ApplyDefaults(std::vector<Value>& values) const;
  // The row as it will be written (all columns, position order); `changed` says which columns an
  // UPDATE sets (nullptr: an INSERT, every column). Required, zero length and field rules are
  // checked for those columns, the table's rule for the whole row. Throws RuleError, or
  // NotSupported (naming the rule) when a rule it would need cannot be evaluated.
  void Check(const std::vector<Value>& row, const std::vector<bool>* changed) const;

 private:
  struct Column;
  TableRules();
  std::string table_;
  std::vector<Column> columns_;
  std::optional<RuleExpression> tableRule_;
  std::string tableRuleText_;
  std::string tableValidationText_;
  std::string tableRuleProblem_;  // why the table's rule cannot be evaluated
};

}  // namespace jet
