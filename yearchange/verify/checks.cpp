// The checks of verify (see verify.h): what the old year and the commands of the year change make
// the new year, compared with what it holds. Each check reads what it needs once, in memory; no
// lookup per row reaches a database, so that a large company takes seconds.
//
// What the year change leaves, and so what is proved:
//   Transfer Masters: every table not named with the year is the file copy's; every year table
//     is there under the new year's name with its columns, none under the old; the master tables
//     keep their rows with AM_/IM_ opening and closing balances 0; ACC_BALANCE holds twelve rows
//     per ledger account, April to March; every transaction table is empty.
//   Transfer Balances and the bill-wise transfer: asset and liability ledgers with a closing
//     balance above 0 open with it (amount and sign) in the account of the same id and name, or
//     the one the user chose (same name under another id, or created as a copy of the old row);
//     income and expense accounts open at 0; what could not be carried is in Difference.csv.
//   Transfer Stock: items open with their old closing stock (0 or below without a lookup).
//   Bill-wise: each carried account's outstanding bills are its opening references (negative
//     voucher ids), and the old voucher of each carried bill holds the new id in V_Extra5.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/text_codec.h"
#include "app/version.h"
#include "data/schema.h"
#include "platform/os.h"
#include "yearchange/common/year_tables.h"
#include "yearchange/verify/recorded.h"
#include "yearchange/verify/table_rows.h"
#include "yearchange/verify/verify.h"

namespace yearchange {

using verify::AmountOrZero;
using verify::FindTable;
using verify::ReadRows;
using verify::SameValue;
using verify::ShownRow;
using verify::ShownValue;
using verify::TableRows;
using verify::TextOf;
using verify::ValueKey;
using verify::WholeId;

void Check::Differ(RowDifference difference) {
  result = CheckResult::kFail;
  ++differenceCount;
  if (differences.size() < kShownDifferences) differences.push_back(std::move(difference));
}

bool VerifyReport::Passed() const {
  return std::none_of(checks.begin(), checks.end(),
                      [](const Check& check) { return check.result == CheckResult::kFail; });
}

namespace {

// "5,015"
std::string Count(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return number < 0 ? "-" + digits : digits;
}

std::string Upper(const std::string& text) {
  return app::AsciiUpper(text);
}

bool IsZeroAmount(const data::Value& value) {
  const std::optional<Money> amount = value.IsNull() ? std::nullopt : AmountOrZero(value);
  return amount && *amount == Money();
}

std::string AmountText(const std::optional<Money>& amount) {
  return amount ? amount->ToText() : std::string("(no amount)");
}

// A row of the accounts or items table with the columns the checks read.
struct MasterColumns {
  std::optional<size_t> id, name, flag, type, opening, openingSign, closing, closingSign;
};

MasterColumns AccountColumns(const TableRows& table) {
  return {table.Column("AM_AccId"),      table.Column("AM_AccName"),
          table.Column("AM_GrpFlag"),    table.Column("AM_AccType"),
          table.Column("AM_OpeningBal"), table.Column("AM_OpeningBalSign"),
          table.Column("AM_ClosingBal"), table.Column("AM_ClosingBalSign")};
}

MasterColumns ItemColumns(const TableRows& table) {
  return {table.Column("IM_ItemId"),     table.Column("IM_ItemName"),
          table.Column("IM_GrpFlag"),    std::nullopt,
          table.Column("IM_OpeningBal"), std::nullopt,
          table.Column("IM_ClosingBal"), std::nullopt};
}

const data::Value& At(const std::vector<data::Value>& row, std::optional<size_t> column) {
  static const data::Value kNull;
  return column && *column < row.size() ? row[*column] : kNull;
}

// One year's accounts or items, found by id and by name.
struct Masters {
  TableRows table;
  MasterColumns columns;
  std::unordered_map<std::string, size_t> byId;              // by the id's value key
  std::unordered_multimap<std::string, size_t> byUpperName;  // as the engine compares names
  bool read = false;

  const std::vector<data::Value>& Row(size_t index) const { return table.rows[index]; }
  const data::Value& Get(size_t index, std::optional<size_t> column) const {
    return At(table.rows[index], column);
  }
  std::optional<size_t> FindId(const data::Value& id) const {
    const auto found = byId.find(ValueKey(id));
    return found == byId.end() ? std::nullopt : std::optional<size_t>(found->second);
  }
  std::string Label(size_t index) const {
    return ShownValue(Get(index, columns.id)) + " (" + ShownValue(Get(index, columns.name)) + ")";
  }
};

Masters ReadMasters(data::Connection& connection, const std::optional<std::string>& table,
                    bool accounts) {
  Masters masters;
  if (!table) return masters;
  masters.table = ReadRows(connection, *table);
  masters.columns = accounts ? AccountColumns(masters.table) : ItemColumns(masters.table);
  for (size_t i = 0; i < masters.table.rows.size(); ++i) {
    masters.byId.emplace(ValueKey(masters.Get(i, masters.columns.id)), i);
    masters.byUpperName.emplace(Upper(TextOf(masters.Get(i, masters.columns.name))), i);
  }
  masters.read = true;
  return masters;
}

// How verify opens both years: only to read, so that no statement could change them (the
// product's .ldb beside a Jet file does not stop a read).
constexpr data::FileUse kReadingUse = data::FileUse::kReadOnly;

bool FlagIs(const data::Value& value, const char* flag) {
  return Upper(TextOf(value)) == flag;  // the commands select with Jet's text comparison
}

class Verifier {
 public:
  Verifier(const CompanyYears& company, app::WindowPort& window, VerifyReport& report)
      : company_(company), window_(window), report_(report) {}

  void Run() {
    Progress("Opening both years....");
    company_.OpenOnFile(old_, company_.File(company_.OldYear()), kReadingUse);
    company_.OpenOnFile(new_, company_.File(company_.NewYear()), kReadingUse);
    oldTables_ = old_.ListTables();
    newTables_ = new_.ListTables();
    recorded_ = verify::ReadRecordedEntries(company_);
    report_.recordedEntries = static_cast<int64_t>(recorded_.size());

    Progress("Verifying : Structure");
    report_.checks.push_back(Structure());
    Progress("Verifying : Masters");
    oldAccounts_ = ReadMasters(old_, OldTable("ACC_MASTER"), true);
    newAccounts_ = ReadMasters(new_, NewTable("ACC_MASTER"), true);
    oldItems_ = ReadMasters(old_, OldTable("ITEMS"), false);
    newItems_ = ReadMasters(new_, NewTable("ITEMS"), false);
    ReadCarriedReferences();
    report_.checks.push_back(MastersCheck());
    Progress("Verifying : Monthly rows");
    report_.checks.push_back(MonthlyRows());
    Progress("Verifying : Balances carried");
    report_.checks.push_back(BalancesCarried());
    Progress("Verifying : Stock carried");
    report_.checks.push_back(StockCarried());
    Progress("Verifying : Bills carried");
    report_.checks.push_back(BillsCarried());
  }

 private:
  void Progress(const std::string& text) { window_.SetStatusPanel(2, text); }
  std::function<void(int64_t)> ReadingProgress(const std::string& check, const std::string& table) {
    return [this, check, table](int64_t rows) {
      Progress("Verifying : " + check + " : " + table + " : " + std::to_string(rows) + " rows");
    };
  }

  std::optional<std::string> OldTable(const std::string& base) const {
    return FindTable(oldTables_, company_.OldYear().Table(base));
  }
  std::optional<std::string> NewTable(const std::string& base) const {
    return FindTable(newTables_, company_.NewYear().Table(base));
  }

  // ---- Structure ---------------------------------------------------------------------------

  Check Structure() {
    Check check;
    check.name = "Structure";
    std::set<std::string> accounted;  // new tables that an old table leads to, in upper case
    int64_t yearTables = 0, otherTables = 0, rowsCompared = 0;
    std::set<std::string> oldYearNames;
    for (const YearTableName& table : ListYearTables(old_, company_.OldYear())) {
      oldYearNames.insert(table.name);
      ++yearTables;
      const std::string expected = company_.NewYear().Table(table.stem);
      const std::optional<std::string> found = FindTable(newTables_, expected);
      if (!found) {
        check.Differ({table.name, "(table)", expected, "missing"});
        continue;
      }
      accounted.insert(Upper(*found));
      CompareColumns(check, table.name, *found);
    }
    for (const std::string& name : oldTables_) {
      if (oldYearNames.count(name) != 0) continue;
      ++otherTables;
      const std::optional<std::string> found = FindTable(newTables_, name);
      if (!found) {
        check.Differ({name, "(table)", name, "missing"});
        continue;
      }
      accounted.insert(Upper(*found));
      if (CompareColumns(check, name, *found)) rowsCompared += CompareAllRows(check, name, *found);
    }
    for (const YearTableName& table : ListYearTables(new_, company_.OldYear())) {
      accounted.insert(Upper(table.name));  // reported here, not again as a table of its own
      check.Differ({table.name, "(table)", "dropped, as " + company_.NewYear().Table(table.stem),
                    "still there under the old year's name"});
    }
    for (const std::string& name : newTables_) {
      if (accounted.count(Upper(name)) == 0) {
        check.Differ({name, "(table)", "no such table in " + company_.OldYear().Text(), "present"});
      }
    }
    check.counts = "year tables: " + Count(yearTables) + ", other tables: " + Count(otherTables) +
                   " (rows compared: " + Count(rowsCompared) + ")";
    return check;
  }

  // Same column names in the same order; false (and a difference) otherwise.
  bool CompareColumns(Check& check, const std::string& oldName, const std::string& newName) {
    const std::vector<std::string> oldColumns = ColumnNames(old_, oldName);
    const std::vector<std::string> newColumns = ColumnNames(new_, newName);
    if (oldColumns == newColumns) return true;
    auto joined = [](const std::vector<std::string>& names) {
      std::string text;
      for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
      return text;
    };
    check.Differ({newName, "(columns)", joined(oldColumns), joined(newColumns)});
    return false;
  }

  static std::vector<std::string> ColumnNames(data::Connection& connection,
                                              const std::string& table) {
    return ReadRows(connection, table, "*", "1=0").columns;
  }

  // The rows of both tables as multisets; returns how many rows the old table has.
  int64_t CompareAllRows(Check& check, const std::string& oldName, const std::string& newName) {
    const TableRows oldRows = ReadRows(old_, oldName);
    const TableRows newRows = ReadRows(new_, newName);
    std::map<std::string, std::pair<int64_t, size_t>> counts;  // row key: old count - new, a row
    auto key = [](const std::vector<data::Value>& row) {
      std::string text;
      for (const data::Value& value : row)
        text += ValueKey(value) + '\x1f';
      return text;
    };
    for (size_t i = 0; i < oldRows.rows.size(); ++i) {
      auto& entry = counts[key(oldRows.rows[i])];
      ++entry.first;
      entry.second = i;
    }
    std::map<std::string, size_t> onlyNew;
    for (size_t i = 0; i < newRows.rows.size(); ++i) {
      const std::string rowKey = key(newRows.rows[i]);
      auto found = counts.find(rowKey);
      if (found != counts.end() && found->second.first > 0) {
        --found->second.first;
      } else {
        onlyNew.emplace(rowKey, i);
      }
    }
    for (const auto& [rowKey, entry] : counts) {
      for (int64_t n = 0; n < entry.first; ++n) {
        check.Differ(
            {newName, "(row)", ShownRow(oldRows.columns, oldRows.rows[entry.second]), "missing"});
      }
    }
    for (const auto& [rowKey, index] : onlyNew) {
      check.Differ({newName, "(row)", "no such row in " + company_.OldYear().Text(),
                    ShownRow(newRows.columns, newRows.rows[index])});
    }
    return static_cast<int64_t>(oldRows.rows.size());
  }

  // ---- Masters -----------------------------------------------------------------------------

  // Accounts created in the new year by the bill-wise transfer: ids the old year does not have,
  // each a copy of an old account (columns but the id and the opening balance); by value key of
  // the id.
  std::set<std::string> created_;

  // Old accounts of the same name (as the engine compares names) as a new-year row.
  std::vector<size_t> OldNamesakes(const std::string& name) const {
    std::vector<size_t> rows;
    const auto [from, to] = oldAccounts_.byUpperName.equal_range(Upper(name));
    for (auto at = from; at != to; ++at)
      rows.push_back(at->second);
    return rows;
  }

  // The old rows whose closing balance may have become this new row's opening: its own and that
  // of every old account of the same name (carried there by the user's choice).
  std::vector<size_t> CarrySources(size_t oldRow, size_t newRow) const {
    std::vector<size_t> sources;
    if (oldRow != SIZE_MAX) sources.push_back(oldRow);
    for (size_t namesake :
         OldNamesakes(TextOf(newAccounts_.Get(newRow, newAccounts_.columns.name)))) {
      if (namesake != oldRow) sources.push_back(namesake);
    }
    return sources;
  }

  Check MastersCheck() {
    Check check;
    check.name = "Masters";
    int64_t accounts = 0, details = 0, taxClasses = 0, items = 0, transactionTables = 0;
    if (!oldAccounts_.read || !newAccounts_.read) {
      check.Differ({company_.NewYear().Table("ACC_MASTER"), "(table)", "present", "missing"});
    } else {
      accounts = CompareAccounts(check);
    }
    if (oldItems_.read && newItems_.read) items = CompareItems(check);
    details = CompareDetails(check);
    taxClasses = CompareByRows(check, "TAX_CLASS_MASTER");
    transactionTables = CheckTransactionTables(check);
    check.counts = "accounts: " + Count(accounts) + ", account details: " + Count(details) +
                   ", tax classes: " + Count(taxClasses) + ", items: " + Count(items) +
                   ", transaction tables: " + Count(transactionTables);
    for (const std::string& id : created_) {
      check.notes.push_back("Account " + id.substr(2) +
                            " was created in the new year as a copy of an old account.");
    }
    return check;
  }

  int64_t CompareAccounts(Check& check) {
    const MasterColumns& oc = oldAccounts_.columns;
    const MasterColumns& nc = newAccounts_.columns;
    const std::string table = newAccounts_.table.table;
    if (!oc.id || !nc.id || !oc.opening || !nc.opening || !oc.closing || !nc.closing) {
      check.Differ({table, "(columns)", "AM_AccId, AM_OpeningBal and AM_ClosingBal", "missing"});
      return 0;
    }
    std::vector<std::optional<size_t>> newColumnOf;  // by old column
    for (const std::string& name : oldAccounts_.table.columns)
      newColumnOf.push_back(newAccounts_.table.Column(name));

    for (size_t o = 0; o < oldAccounts_.table.rows.size(); ++o) {
      const std::string label = "AM_AccId=" + oldAccounts_.Label(o);
      // An account Difference.csv records as not carried: what differs is shown, not failed.
      const bool recorded =
          Recorded(oldAccounts_.Get(o, oc.id), oldAccounts_.Get(o, oc.name)).has_value();
      auto differ = [&](RowDifference difference) {
        if (!recorded) return check.Differ(std::move(difference));
        check.recorded.push_back(oldAccounts_.Label(o) + ": " + difference.column + " " +
                                 difference.expected + " in " + company_.OldYear().Text() + ", " +
                                 difference.found + " in " + company_.NewYear().Text());
      };
      const std::optional<size_t> n = newAccounts_.FindId(oldAccounts_.Get(o, oc.id));
      if (!n) {
        differ({table + " " + label, "(row)",
                ShownRow(oldAccounts_.table.columns, oldAccounts_.Row(o)), "missing"});
        continue;
      }
      for (size_t c = 0; c < newColumnOf.size(); ++c) {
        if (!newColumnOf[c]) continue;  // the structure check names the column
        const data::Value& was = oldAccounts_.Row(o)[c];
        const data::Value& now = newAccounts_.Get(*n, newColumnOf[c]);
        const std::string& column = oldAccounts_.table.columns[c];
        if (c == *oc.closing) {
          if (!IsZeroAmount(now)) differ({table + " " + label, column, "0", ShownValue(now)});
        } else if (c == *oc.opening) {
          // Every opening balance is the balances check's: 0, or what was carried.
        } else if (oc.openingSign && c == *oc.openingSign) {
          if (!SignAllowed(was, now, CarrySources(o, *n))) {
            differ({table + " " + label, column,
                    ShownValue(was) + ", D, C or the carried closing sign", ShownValue(now)});
          }
        } else if (!SameValue(was, now)) {
          differ({table + " " + label, column, ShownValue(was), ShownValue(now)});
        }
      }
    }
    for (size_t n = 0; n < newAccounts_.table.rows.size(); ++n) {
      const data::Value& id = newAccounts_.Get(n, nc.id);
      if (oldAccounts_.FindId(id)) continue;
      if (IsCreatedCopy(n)) {
        created_.insert(ValueKey(id));
      } else {
        check.Differ({table + " AM_AccId=" + newAccounts_.Label(n), "(row)",
                      "no such account in " + company_.OldYear().Text(),
                      ShownRow(newAccounts_.table.columns, newAccounts_.Row(n))});
      }
    }
    return static_cast<int64_t>(oldAccounts_.table.rows.size());
  }

  bool SignAllowed(const data::Value& was, const data::Value& now,
                   const std::vector<size_t>& sources) const {
    if (SameValue(was, now)) return true;
    const std::string sign = TextOf(now);
    if (now.kind() == data::Value::Kind::Text && (sign == "D" || sign == "C")) return true;
    for (size_t source : sources) {
      const data::Value& closingSign = oldAccounts_.Get(source, oldAccounts_.columns.closingSign);
      // A Null closing sign is carried as the empty text.
      if (SameValue(closingSign, now) || (closingSign.IsNull() && sign.empty())) return true;
    }
    return false;
  }

  // A new row that copies an old account but for its id and its opening balance and sign.
  bool IsCreatedCopy(size_t n) const {
    const MasterColumns& nc = newAccounts_.columns;
    for (size_t o : OldNamesakes(TextOf(newAccounts_.Get(n, nc.name)))) {
      bool same = true;
      for (size_t c = 0; c < oldAccounts_.table.columns.size() && same; ++c) {
        const std::optional<size_t> column =
            newAccounts_.table.Column(oldAccounts_.table.columns[c]);
        if (!column || column == nc.id || column == nc.opening || column == nc.openingSign)
          continue;
        same = SameValue(oldAccounts_.Row(o)[c], newAccounts_.Get(n, column));
      }
      if (same) return true;
    }
    return false;
  }

  int64_t CompareItems(Check& check) {
    const MasterColumns& oc = oldItems_.columns;
    const std::string table = newItems_.table.table;
    if (!oc.id || !newItems_.columns.id || !oc.opening || !oc.closing) {
      check.Differ({table, "(columns)", "IM_ItemId, IM_OpeningBal and IM_ClosingBal", "missing"});
      return 0;
    }
    for (size_t o = 0; o < oldItems_.table.rows.size(); ++o) {
      const std::string label = table + " IM_ItemId=" + oldItems_.Label(o);
      const bool recorded =
          Recorded(oldItems_.Get(o, oc.id), oldItems_.Get(o, oc.name)).has_value();
      auto differ = [&](RowDifference difference) {
        if (!recorded) return check.Differ(std::move(difference));
        check.recorded.push_back(oldItems_.Label(o) + ": " + difference.column + " " +
                                 difference.expected + " in " + company_.OldYear().Text() + ", " +
                                 difference.found + " in " + company_.NewYear().Text());
      };
      const std::optional<size_t> n = newItems_.FindId(oldItems_.Get(o, oc.id));
      if (!n) {
        differ({label, "(row)", ShownRow(oldItems_.table.columns, oldItems_.Row(o)), "missing"});
        continue;
      }
      for (size_t c = 0; c < oldItems_.table.columns.size(); ++c) {
        const std::string& column = oldItems_.table.columns[c];
        const std::optional<size_t> nColumn = newItems_.table.Column(column);
        if (!nColumn) continue;
        const data::Value& was = oldItems_.Row(o)[c];
        const data::Value& now = newItems_.Get(*n, nColumn);
        if (c == *oc.closing) {
          if (!IsZeroAmount(now)) differ({label, column, "0", ShownValue(now)});
        } else if (c == *oc.opening) {
          // Every opening stock is the stock check's: 0, or what was carried.
        } else if (!SameValue(was, now)) {
          differ({label, column, ShownValue(was), ShownValue(now)});
        }
      }
    }
    for (size_t n = 0; n < newItems_.table.rows.size(); ++n) {
      if (oldItems_.FindId(newItems_.Get(n, newItems_.columns.id))) continue;
      check.Differ({table + " IM_ItemId=" + newItems_.Label(n), "(row)",
                    "no such item in " + company_.OldYear().Text(),
                    ShownRow(newItems_.table.columns, newItems_.Row(n))});
    }
    return static_cast<int64_t>(oldItems_.table.rows.size());
  }

  // Details by account: the old rows of each old account; one copied row for a created account.
  int64_t CompareDetails(Check& check) {
    const std::optional<std::string> oldTable = OldTable("ACC_DETAILS");
    const std::optional<std::string> newTable = NewTable("ACC_DETAILS");
    if (!oldTable || !newTable) return 0;
    const TableRows oldRows = ReadRows(old_, *oldTable);
    const TableRows newRows = ReadRows(new_, *newTable);
    auto rowKey = [](const std::vector<data::Value>& row) {
      std::string text;
      for (size_t i = 1; i < row.size(); ++i)
        text += ValueKey(row[i]) + '\x1f';
      return text;
    };
    // account id key -> row key -> old count less new count
    std::map<std::string, std::map<std::string, int64_t>> balance;
    std::map<std::string, size_t> anOldRow, aNewRow;
    for (size_t i = 0; i < oldRows.rows.size(); ++i) {
      if (oldRows.rows[i].empty()) continue;
      const std::string id = ValueKey(oldRows.rows[i][0]);
      ++balance[id][rowKey(oldRows.rows[i])];
      anOldRow.emplace(id + rowKey(oldRows.rows[i]), i);
    }
    for (size_t i = 0; i < newRows.rows.size(); ++i) {
      if (newRows.rows[i].empty()) continue;
      const std::string id = ValueKey(newRows.rows[i][0]);
      if (created_.count(id) != 0) continue;  // a copy of the old account's first details row
      --balance[id][rowKey(newRows.rows[i])];
      aNewRow.emplace(id + rowKey(newRows.rows[i]), i);
    }
    for (const auto& [id, rows] : balance) {
      for (const auto& [key, left] : rows) {
        if (left > 0) {
          check.Differ({*newTable, "(row)",
                        ShownRow(oldRows.columns, oldRows.rows[anOldRow[id + key]]), "missing"});
        } else if (left < 0) {
          check.Differ({*newTable, "(row)", "no such row in " + company_.OldYear().Text(),
                        ShownRow(newRows.columns, newRows.rows[aNewRow[id + key]])});
        }
      }
    }
    return static_cast<int64_t>(oldRows.rows.size());
  }

  int64_t CompareByRows(Check& check, const std::string& base) {
    const std::optional<std::string> oldTable = OldTable(base);
    const std::optional<std::string> newTable = NewTable(base);
    if (!oldTable || !newTable) return 0;
    return CompareAllRows(check, *oldTable, *newTable);
  }

  // Every year table but the masters is empty, REFERENCE but for the bills carried into it.
  int64_t CheckTransactionTables(Check& check) {
    int64_t tables = 0;
    for (const YearTableName& table : ListYearTables(new_, company_.NewYear())) {
      if (data::IsMasterBaseName(table.baseName)) continue;
      ++tables;
      const bool references = table.baseName == "REFERENCE";
      const TableRows rows =
          ReadRows(new_, table.name, "*",
                   references ? "R_VoucherId>=0 or R_VoucherId is null" : std::string());
      for (const std::vector<data::Value>& row : rows.rows) {
        check.Differ({table.name, "(row)",
                      references ? "only opening references (R_VoucherId below 0)" : "no rows",
                      ShownRow(rows.columns, row)});
      }
    }
    return tables;
  }

  // ---- Monthly rows ------------------------------------------------------------------------

  Check MonthlyRows() {
    Check check;
    check.name = "Monthly rows";
    const std::optional<std::string> table = NewTable("ACC_BALANCE");
    if (!table || !newAccounts_.read) {
      check.Differ({company_.NewYear().Table("ACC_BALANCE"), "(table)", "present", "missing"});
      return check;
    }
    std::vector<std::string> periods;
    static constexpr int kMonths[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3};
    for (const int month : kMonths) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d", month);
      periods.push_back(
          std::to_string(month >= 4 ? company_.NewYear().first : company_.NewYear().second) + text);
    }
    const TableRows rows = ReadRows(new_, *table, "*", "", ReadingProgress("Monthly rows", *table));
    if (rows.columns.size() != 4) {
      check.Differ({*table, "(columns)", "4 columns", std::to_string(rows.columns.size())});
      return check;
    }
    std::unordered_map<std::string, std::vector<std::string>> byAccount;
    for (const std::vector<data::Value>& row : rows.rows)
      byAccount[ValueKey(row[0])].push_back(ShownValue(row[1]));

    int64_t ledgers = 0;
    std::unordered_set<std::string> ledgerKeys;
    for (size_t n = 0; n < newAccounts_.table.rows.size(); ++n) {
      if (!FlagIs(newAccounts_.Get(n, newAccounts_.columns.flag), "L")) continue;
      const std::string key = ValueKey(newAccounts_.Get(n, newAccounts_.columns.id));
      ledgerKeys.insert(key);
      std::vector<std::string> found =
          byAccount.count(key) ? byAccount[key] : std::vector<std::string>{};
      std::sort(found.begin(), found.end());
      std::vector<std::string> expected = periods;
      std::sort(expected.begin(), expected.end());
      // The bill-wise transfer creates an account without monthly rows; twelve are as good.
      if (created_.count(key) != 0 && found.empty()) continue;
      ++ledgers;
      if (found == expected) continue;
      std::string missing, extra;
      std::vector<std::string> m, e;
      std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                          std::back_inserter(m));
      std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                          std::back_inserter(e));
      for (const std::string& p : m)
        missing += (missing.empty() ? "" : " ") + p;
      for (const std::string& p : e)
        extra += (extra.empty() ? "" : " ") + p;
      check.Differ({*table + " account " + newAccounts_.Label(n), "AB_Period",
                    "12 rows, " + periods.front() + " to " + periods.back(),
                    std::to_string(found.size()) + " rows" +
                        (missing.empty() ? "" : "; missing " + missing) +
                        (extra.empty() ? "" : "; not expected " + extra)});
    }
    for (const std::vector<data::Value>& row : rows.rows) {
      if (ledgerKeys.count(ValueKey(row[0])) == 0) {
        check.Differ(
            {*table, "(row)", "rows of ledger accounts only", ShownRow(rows.columns, row)});
      }
    }
    check.counts = "ledger accounts: " + Count(ledgers) +
                   ", monthly rows: " + Count(static_cast<int64_t>(rows.rows.size()));
    if (!created_.empty()) {
      check.notes.push_back("Accounts created by the bill-wise transfer need no monthly rows.");
    }
    return check;
  }

  // ---- Balances carried --------------------------------------------------------------------

  // Carried opening references of the new year by account, and by voucher id.
  struct Carried {
    int64_t count = 0;
    Money amount;
  };
  std::unordered_map<std::string, Carried> carriedByAccount_;
  std::unordered_map<int64_t, Money> carriedByVoucher_;
  bool referencesRead_ = false;
  int64_t carriedRows_ = 0;

  void ReadCarriedReferences() {
    const std::optional<std::string> table = NewTable("REFERENCE");
    if (!table) return;
    const TableRows rows =
        ReadRows(new_, *table, "R_VoucherId, R_AccId, R_DrAmt, R_CrAmt", "R_VoucherId<0");
    for (const std::vector<data::Value>& row : rows.rows) {
      const Money amount =
          AmountOrZero(row[2]).value_or(Money()) + AmountOrZero(row[3]).value_or(Money());
      Carried& carried = carriedByAccount_[ValueKey(row[1])];
      ++carried.count;
      carried.amount += amount;
      if (const std::optional<int64_t> id = WholeId(row[0])) carriedByVoucher_[*id] += amount;
    }
    carriedRows_ = static_cast<int64_t>(rows.rows.size());
    referencesRead_ = true;
  }

  // The old ledgers whose balances the transfers carry: asset and liability ledgers above id 0.
  std::vector<size_t> CarriedLedgers() const {
    std::vector<size_t> rows;
    const MasterColumns& c = oldAccounts_.columns;
    for (size_t o = 0; o < oldAccounts_.table.rows.size(); ++o) {
      const std::optional<int64_t> id = WholeId(oldAccounts_.Get(o, c.id));
      if (!id || *id <= 0 || !FlagIs(oldAccounts_.Get(o, c.flag), "L")) continue;
      if (!FlagIs(oldAccounts_.Get(o, c.type), "A") && !FlagIs(oldAccounts_.Get(o, c.type), "L"))
        continue;
      rows.push_back(o);
    }
    return rows;
  }

  std::optional<Money> Closing(size_t o) const {
    return AmountOrZero(oldAccounts_.Get(o, oldAccounts_.columns.closing));
  }

  // The new account an old ledger's balance went to: the one of the same id and name, else of
  // the ones the user could choose (the same id, the same name under another id, a created copy)
  // the one holding its closing balance and sign, or its bills.
  std::optional<size_t> Target(size_t o) const {
    const MasterColumns& oc = oldAccounts_.columns;
    const MasterColumns& nc = newAccounts_.columns;
    const data::Value& name = oldAccounts_.Get(o, oc.name);
    std::vector<size_t> candidates;
    if (const std::optional<size_t> same = newAccounts_.FindId(oldAccounts_.Get(o, oc.id))) {
      const data::Value& newName = newAccounts_.Get(*same, nc.name);
      if (!name.IsNull() && !newName.IsNull() && ShownValue(name) == ShownValue(newName))
        return same;
      candidates.push_back(*same);
    }
    const auto [from, to] = newAccounts_.byUpperName.equal_range(Upper(TextOf(name)));
    for (auto at = from; at != to; ++at) {
      if (std::find(candidates.begin(), candidates.end(), at->second) == candidates.end())
        candidates.push_back(at->second);
    }
    const std::optional<Money> closing = Closing(o);
    const data::Value& sign = oldAccounts_.Get(o, oc.closingSign);
    for (size_t n : candidates) {
      const data::Value& opening = newAccounts_.Get(n, nc.opening);
      if (!opening.IsNull() && AmountOrZero(opening) == closing &&
          TextOf(newAccounts_.Get(n, nc.openingSign)) == TextOf(sign)) {
        return n;
      }
    }
    for (size_t n : candidates) {
      if (carriedByAccount_.count(ValueKey(newAccounts_.Get(n, nc.id))) != 0) return n;
    }
    return std::nullopt;
  }

  std::optional<verify::RecordedEntry> Recorded(const data::Value& id,
                                                const data::Value& name) const {
    const std::optional<int64_t> whole = WholeId(id);
    if (!whole) return std::nullopt;
    for (const verify::RecordedEntry& entry : recorded_) {
      if (entry.id == *whole && entry.name == TextOf(name)) return entry;
    }
    return std::nullopt;
  }

  Check BalancesCarried() {
    Check check;
    check.name = "Balances carried";
    if (!oldAccounts_.read || !newAccounts_.read) {
      check.result = CheckResult::kNotApplicable;
      check.reason = "the accounts table is missing";
      return check;
    }
    const MasterColumns& oc = oldAccounts_.columns;
    const MasterColumns& nc = newAccounts_.columns;
    bool carried = false;
    for (size_t n = 0; n < newAccounts_.table.rows.size() && !carried; ++n)
      carried = !IsZeroAmount(newAccounts_.Get(n, nc.opening));
    if (!carried) {
      check.result = CheckResult::kNotApplicable;
      check.reason = "the new year has no opening balances: balances are not carried yet";
      return check;
    }
    const std::string table = newAccounts_.table.table;
    TrialBalance totals;
    int64_t carriedCount = 0, zeroCount = 0;
    bool recordedAny = false;
    std::unordered_set<size_t> targets;  // new rows that received a carried balance
    for (size_t o : CarriedLedgers()) {
      const std::optional<Money> closing = Closing(o);
      const std::string sign = TextOf(oldAccounts_.Get(o, oc.closingSign));
      const std::string label = table + " AM_AccId=" + oldAccounts_.Label(o);
      if (!closing || !(*closing > Money())) {
        ++zeroCount;  // its opening stays 0: judged with every row below
        continue;
      }
      if (Upper(sign) == "D") totals.oldDebit += *closing;
      if (Upper(sign) == "C") totals.oldCredit += *closing;
      const std::optional<size_t> target = Target(o);
      if (target && !IsZeroAmount(newAccounts_.Get(*target, nc.opening))) {
        ++carriedCount;
        targets.insert(*target);
        const data::Value& opening = newAccounts_.Get(*target, nc.opening);
        const data::Value& openingSign = newAccounts_.Get(*target, nc.openingSign);
        if (AmountOrZero(opening) != closing || TextOf(openingSign) != sign) {
          check.Differ({label, "AM_OpeningBal, AM_OpeningBalSign", closing->ToText() + " " + sign,
                        ShownValue(opening) + " " + ShownValue(openingSign)});
        }
        if (!SameValue(newAccounts_.Get(*target, nc.id), oldAccounts_.Get(o, oc.id))) {
          check.notes.push_back("Account " + oldAccounts_.Label(o) + " was carried into account " +
                                newAccounts_.Label(*target) + ".");
        }
        continue;
      }
      if (const auto entry = Recorded(oldAccounts_.Get(o, oc.id), oldAccounts_.Get(o, oc.name))) {
        recordedAny = true;
        check.recorded.push_back(
            oldAccounts_.Label(o) + ": " + closing->ToText() + " " + sign +
            (entry->newName.empty() ? "" : " (new year: " + entry->newName + ")"));
        continue;
      }
      const std::optional<size_t> same = newAccounts_.FindId(oldAccounts_.Get(o, oc.id));
      check.Differ({label, "AM_OpeningBal, AM_OpeningBalSign", closing->ToText() + " " + sign,
                    same ? ShownValue(newAccounts_.Get(*same, nc.opening)) + " " +
                               ShownValue(newAccounts_.Get(*same, nc.openingSign)) +
                               " (not carried, not recorded in Difference.csv)"
                         : "no such account"});
    }
    // Every other row opens at 0: income and expense accounts, groups, the row with id 0, and
    // the ledgers with nothing to carry.
    int64_t incomeExpense = 0;
    for (size_t n = 0; n < newAccounts_.table.rows.size(); ++n) {
      const data::Value& type = newAccounts_.Get(n, nc.type);
      const data::Value& opening = newAccounts_.Get(n, nc.opening);
      const bool profitAndLoss = FlagIs(type, "E") || FlagIs(type, "I");
      if (profitAndLoss) ++incomeExpense;
      if (targets.count(n) == 0 && !IsZeroAmount(opening)) {
        check.Differ({table + " AM_AccId=" + newAccounts_.Label(n), "AM_OpeningBal",
                      profitAndLoss ? "0 (an account of type " + ShownValue(type) + ")"
                                    : std::string("0 (nothing carried into it)"),
                      ShownValue(opening)});
      }
      if (!FlagIs(newAccounts_.Get(n, nc.flag), "L")) continue;
      const std::optional<Money> amount = AmountOrZero(opening);
      if (!amount || !(*amount > Money())) continue;
      const std::string side = Upper(TextOf(newAccounts_.Get(n, nc.openingSign)));
      if (side == "D") totals.newDebit += *amount;
      if (side == "C") totals.newCredit += *amount;
    }
    report_.trialBalance = totals;
    if (totals.oldDebit == totals.oldCredit && totals.newDebit != totals.newCredit) {
      if (recordedAny) {
        check.notes.push_back(
            "The new opening balances do not balance: the accounts recorded as not carried are "
            "left out.");
      } else {
        check.Differ({"Trial balance", "debit = credit",
                      totals.oldDebit.ToText() + " = " + totals.oldCredit.ToText(),
                      totals.newDebit.ToText() + " / " + totals.newCredit.ToText()});
      }
    }
    check.counts = "balances carried: " + Count(carriedCount) +
                   ", ledgers at 0 or below: " + Count(zeroCount) +
                   ", recorded: " + Count(static_cast<int64_t>(check.recorded.size())) +
                   ", income and expense accounts: " + Count(incomeExpense);
    return check;
  }

  // ---- Stock carried -----------------------------------------------------------------------

  Check StockCarried() {
    Check check;
    check.name = "Stock carried";
    if (!oldItems_.read || !newItems_.read) {
      check.result = CheckResult::kNotApplicable;
      check.reason = "the items table is missing";
      return check;
    }
    const MasterColumns& oc = oldItems_.columns;
    const MasterColumns& nc = newItems_.columns;
    bool carried = false;
    for (size_t n = 0; n < newItems_.table.rows.size() && !carried; ++n)
      carried = !IsZeroAmount(newItems_.Get(n, nc.opening));
    if (!carried) {
      check.result = CheckResult::kNotApplicable;
      check.reason = "the new year has no opening stock: stock is not carried yet";
      return check;
    }
    const std::string table = newItems_.table.table;
    int64_t items = 0;
    for (size_t o = 0; o < oldItems_.table.rows.size(); ++o) {
      if (!FlagIs(oldItems_.Get(o, oc.flag), "I")) {
        // Item groups carry no stock.
        const std::optional<size_t> n = newItems_.FindId(oldItems_.Get(o, oc.id));
        if (n && !IsZeroAmount(newItems_.Get(*n, nc.opening))) {
          check.Differ({table + " IM_ItemId=" + oldItems_.Label(o), "IM_OpeningBal", "0",
                        ShownValue(newItems_.Get(*n, nc.opening))});
        }
        continue;
      }
      ++items;
      const std::string label = table + " IM_ItemId=" + oldItems_.Label(o);
      const std::optional<Money> closing = AmountOrZero(oldItems_.Get(o, oc.closing));
      const std::optional<size_t> n = newItems_.FindId(oldItems_.Get(o, oc.id));
      if (!n) {
        check.Differ({label, "(row)", "the item", "no such item"});
        continue;
      }
      const data::Value& opening = newItems_.Get(*n, nc.opening);
      const bool sameName =
          !oldItems_.Get(o, oc.name).IsNull() &&
          ShownValue(oldItems_.Get(o, oc.name)) == ShownValue(newItems_.Get(*n, nc.name));
      const bool positive = closing && *closing > Money();
      if (positive && !sameName) {
        if (const auto entry = Recorded(oldItems_.Get(o, oc.id), oldItems_.Get(o, oc.name))) {
          check.recorded.push_back(oldItems_.Label(o) + ": " + closing->ToText() +
                                   " (new year: " + entry->newName + ")");
          continue;
        }
      }
      if (opening.IsNull() || AmountOrZero(opening) != closing) {
        check.Differ(
            {label, "IM_OpeningBal", AmountText(closing),
             ShownValue(opening) +
                 (positive && !sameName ? " (not carried, not recorded in Difference.csv)" : "")});
      }
    }
    check.counts = "items: " + Count(items) +
                   ", recorded: " + Count(static_cast<int64_t>(check.recorded.size()));
    return check;
  }

  // ---- Bills carried -----------------------------------------------------------------------

  Check BillsCarried() {
    Check check;
    check.name = "Bills carried";
    const std::optional<std::string> oldReferences = OldTable("REFERENCE");
    const std::optional<std::string> oldVouchers = OldTable("Vouchers");
    // The old vouchers marked with the id of a carried reference: V_Extra5 "-1", "-2", ...
    std::vector<std::pair<int64_t, int64_t>> marks;  // voucher id, reference id
    if (oldVouchers) {
      const TableRows vouchers = ReadRows(old_, *oldVouchers, "V_Id, V_Extra5", "",
                                          ReadingProgress("Bills carried", *oldVouchers));
      for (const std::vector<data::Value>& row : vouchers.rows) {
        const std::string text = TextOf(row[1]);
        if (text.size() < 2 || text.size() > 7 ||
            !std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
          continue;
        if (const std::optional<int64_t> id = WholeId(row[0]))
          marks.emplace_back(*id, std::stoll(text));
      }
    }
    if (!referencesRead_ || !oldReferences || !newAccounts_.read || !oldAccounts_.read ||
        (carriedRows_ == 0 && marks.empty())) {
      check.result = CheckResult::kNotApplicable;
      check.reason = "the new year has no opening references: bills are not carried yet";
      return check;
    }

    // The old year's outstanding bills: uncleared sales and purchase rows less what every row
    // referring to them settled.
    const TableRows references =
        ReadRows(old_, *oldReferences,
                 "R_VoucherId, R_VoucherType, R_AccId, R_DrAmt, R_CrAmt, R_RefId, R_Cleared", "",
                 ReadingProgress("Bills carried", *oldReferences));
    std::unordered_map<int64_t, std::pair<Money, Money>> settled;  // by R_RefId: credit, debit
    for (const std::vector<data::Value>& row : references.rows) {
      const std::optional<int64_t> refId = WholeId(row[5]);
      if (!refId) continue;
      auto& sums = settled[*refId];
      sums.first += AmountOrZero(row[4]).value_or(Money());
      sums.second += AmountOrZero(row[3]).value_or(Money());
    }
    std::unordered_map<std::string, Carried> outstandingByAccount;  // old account id key
    std::unordered_map<int64_t, Money> outstandingByVoucher;
    int64_t bills = 0;
    for (const std::vector<data::Value>& row : references.rows) {
      if (row[6].kind() != data::Value::Kind::Boolean || row[6].boolean()) continue;
      const std::string type = TextOf(row[1]);
      if (type != "Sales" && type != "Purchase") continue;
      const std::optional<int64_t> voucher = WholeId(row[0]);
      if (!voucher) continue;
      const bool sales = type == "Sales";
      const Money amount = AmountOrZero(sales ? row[3] : row[4]).value_or(Money());
      const auto paid = settled.find(*voucher);
      const Money paidAmount =
          paid == settled.end() ? Money() : (sales ? paid->second.first : paid->second.second);
      const Money outstanding = amount - paidAmount;
      if (!(outstanding > Money())) continue;
      Carried& account = outstandingByAccount[ValueKey(row[2])];
      ++account.count;
      account.amount += outstanding;
      outstandingByVoucher[*voucher] += outstanding;
      ++bills;
    }

    // What each new account should hold: the bills of the old ledgers carried into it.
    const MasterColumns& oc = oldAccounts_.columns;
    const MasterColumns& nc = newAccounts_.columns;
    std::map<std::string, Carried> expected;  // by new account id key
    std::map<std::string, std::string> labels;
    for (size_t o : CarriedLedgers()) {
      const std::optional<Money> closing = Closing(o);
      if (!closing || !(*closing > Money())) continue;
      const auto owed = outstandingByAccount.find(ValueKey(oldAccounts_.Get(o, oc.id)));
      const std::optional<size_t> target = Target(o);
      if (!target) {
        if (owed != outstandingByAccount.end() &&
            Recorded(oldAccounts_.Get(o, oc.id), oldAccounts_.Get(o, oc.name))) {
          check.recorded.push_back(oldAccounts_.Label(o) + ": bills: " + Count(owed->second.count) +
                                   ", outstanding " + owed->second.amount.ToText());
        }
        continue;
      }
      const std::string key = ValueKey(newAccounts_.Get(*target, nc.id));
      labels[key] = newAccounts_.Label(*target);
      Carried& into = expected[key];
      if (owed != outstandingByAccount.end()) {
        into.count += owed->second.count;
        into.amount += owed->second.amount;
      }
    }
    std::set<std::string> accounts;
    for (const auto& [key, carried] : expected)
      accounts.insert(key);
    for (const auto& [key, carried] : carriedByAccount_)
      accounts.insert(key);
    const std::string table = *NewTable("REFERENCE");
    for (const std::string& key : accounts) {
      const auto want = expected.find(key);
      const auto have = carriedByAccount_.find(key);
      const Carried wanted = want == expected.end() ? Carried{} : want->second;
      const Carried had = have == carriedByAccount_.end() ? Carried{} : have->second;
      if (wanted.count == had.count && wanted.amount == had.amount) continue;
      const std::string label = labels.count(key) ? labels[key] : key.substr(key.find(':') + 1);
      check.Differ({table + " R_AccId=" + label, "opening references",
                    "bills: " + Count(wanted.count) + ", outstanding " + wanted.amount.ToText(),
                    "references: " + Count(had.count) + ", amount " + had.amount.ToText()});
    }
    for (const auto& [voucher, referenceId] : marks) {
      const auto reference = carriedByVoucher_.find(referenceId);
      const auto bill = outstandingByVoucher.find(voucher);
      const std::string label = *oldVouchers + " V_Id=" + std::to_string(voucher);
      if (reference == carriedByVoucher_.end()) {
        check.Differ(
            {label, "V_Extra5",
             "a reference " + std::to_string(referenceId) + " in " + company_.NewYear().Text(),
             "no such reference"});
      } else if (bill == outstandingByVoucher.end() || bill->second != reference->second) {
        check.Differ(
            {label, "V_Extra5",
             "outstanding " +
                 (bill == outstandingByVoucher.end() ? std::string("0") : bill->second.ToText()),
             "reference " + std::to_string(referenceId) + " of " + reference->second.ToText()});
      }
    }
    // And the other way: a carried reference whose old voucher is not marked is a transfer that
    // has not finished (the new year committed, the old year's marks not): running the bill-wise
    // transfer again completes it.
    std::set<int64_t> marked;
    for (const auto& [voucher, referenceId] : marks)
      marked.insert(referenceId);
    for (const auto& [referenceId, amount] : carriedByVoucher_) {
      if (marked.count(referenceId)) continue;
      check.Differ(
          {table + " R_VoucherId=" + std::to_string(referenceId), "old voucher's mark",
           "a voucher of " + company_.OldYear().Text() + " marked " + std::to_string(referenceId),
           "none (run Transfer Opening (Bill-Wise) again to complete it)"});
    }
    int64_t billsToCarry = 0;
    for (const auto& [key, carried] : expected)
      billsToCarry += carried.count;
    check.counts = "outstanding bills: " + Count(bills) +
                   " (of carried accounts: " + Count(billsToCarry) +
                   "), opening references: " + Count(carriedRows_) +
                   ", marked vouchers: " + Count(static_cast<int64_t>(marks.size()));
    return check;
  }

  const CompanyYears& company_;
  app::WindowPort& window_;
  VerifyReport& report_;
  data::Connection old_;
  data::Connection new_;
  std::vector<std::string> oldTables_, newTables_;
  std::vector<verify::RecordedEntry> recorded_;
  Masters oldAccounts_, newAccounts_, oldItems_, newItems_;
};

std::string LocalNow() {
  const std::tm now = platform::LocalTime(std::time(nullptr));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min);
  return text;
}

}  // namespace

VerifyReport Verify_Year_Change(const CompanyYears& company, const std::string& companyName,
                                app::WindowPort& window) {
  VerifyReport report;
  report.companyCode = company.Code();
  report.companyName = companyName;
  report.oldYear = company.OldYear();
  report.newYear = company.NewYear();
  report.oldFile = company.File(company.OldYear());
  report.newFile = company.File(company.NewYear());
  report.when = LocalNow();
  report.version = std::to_string(app::kVersionMajor) + "." + std::to_string(app::kVersionMinor) +
                   "." + std::to_string(app::kVersionRevision);
  Verifier(company, window, report).Run();
  return report;
}

}  // namespace yearchange
