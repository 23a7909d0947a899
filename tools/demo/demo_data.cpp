#include "tools/demo/demo_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "app/ini.h"
#include "app/state.h"
#include "data/company_paths.h"
#include "data/schema.h"
#include "platform/os.h"
#include "tools/builder/company_database.h"

namespace demo {

using data::Value;

void WriteCompanyInfoFile(const std::string& path, const std::vector<std::string>& fields) {
  std::string bytes;
  for (const std::string& field : fields) {
    const std::string text = platform::Utf8ToAnsi(field);
    if (text.size() > 0xFFFF) throw std::runtime_error("company information field too long");
    bytes.push_back(static_cast<char>(text.size() & 0xFF));
    bytes.push_back(static_cast<char>(text.size() >> 8));
    bytes += text;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteDifferenceFile(const std::string& path) {
  if (std::filesystem::exists(path)) return;
  std::ofstream out(path, std::ios::binary);
  out << kDifferenceHeader << "\r\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

void InsertRow(data::Connection& connection, const std::string& table,
               const std::vector<std::string>& columns, const std::vector<Value>& values) {
  std::string names;
  std::string marks;
  for (const std::string& column : columns) {
    names += (names.empty() ? "" : ", ") + column;
    marks += marks.empty() ? "?" : ", ?";
  }
  connection.Execute("Insert into [" + table + "] (" + names + ") values (" + marks + ")", values);
}

namespace {

// A small, portable generator so that the same seed gives the same company everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  int Range(int low, int high) {  // inclusive
    return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
  }
  bool Chance(int percent) { return Range(1, 100) <= percent; }
  double Amount(double low, double high) {
    const double unit = static_cast<double>(Next() % 1000000) / 1000000.0;
    return std::round((low + (high - low) * unit) * 100.0) / 100.0;
  }

 private:
  uint64_t state_;
};

// OLE day number of 1 April of a year (days since 1899-12-30).
double FirstOfApril(int year) {
  // Days from 1899-12-30 to 1 January of `year`, then 31 + 28/29 + 31 days to 1 April.
  int64_t days = 2;  // 1899-12-30 to 1900-01-01
  for (int y = 1900; y < year; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    days += leap ? 366 : 365;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return static_cast<double>(days + 31 + (leap ? 29 : 28) + 31);
}

struct Account {
  int id;
  std::string name;
  std::string flag;  // "G" or "L"
  int group;
  int level;
  std::string type;  // "A", "L", "E", "I" or empty for the root
};

const char* const kCustomers[] = {
    "Aarav Textiles",        "Bharat Steel Works", "Chandra & Sons",   "Deccan Traders",
    "Eastern Agencies",      "Fortune Foods",      "Ganesh Hardware",  "Himalaya Distributors",
    "Indus Plastics",        "Jyoti Electricals",  "Kaveri Exports",   "Lakshmi Stores",
    "Mahalaxmi Enterprises", "Narmada Pipes",      "Orient Paints",    "Prakash Motors",
    "Quality Fabricators",   "Rajdhani Suppliers", "Sagar Ceramics",   "Tirupati Agro",
    "Udaya Chemicals",       "Vijay Brothers",     "Western Tools",    "Yamuna Packaging",
    "Zenith Pharma",         "Shree Ram Traders",  "Sai Krupa Stores", "Om Sai Electronics"};
const char* const kSuppliers[] = {
    "Ambica Metals",       "Bombay Wire Co.",   "Crown Polymers",     "Diamond Cables",
    "Everest Minerals",    "Falcon Logistics",  "Goyal Steel",        "Hindustan Alloys",
    "Ispat Rolling Mills", "Jindal Sheets",     "Kohinoor Chemicals", "Lotus Cartons",
    "Metro Fasteners",     "National Bearings", "Oswal Yarns",        "Patel Engineering"};
const char* const kItems[] = {
    "Steel Rod 12mm", "Steel Rod 16mm",  "MS Angle 40x40",  "MS Channel 75",  "GI Pipe 1 inch",
    "GI Pipe 2 inch", "Copper Wire 2.5", "Copper Wire 4.0", "PVC Conduit 20", "PVC Conduit 25",
    "Cement OPC 53",  "White Cement",    "Wall Putty 40kg", "Primer 20L",     "Enamel Red 4L",
    "Enamel Blue 4L", "Hex Bolt M10",    "Hex Bolt M12",    "Washer 10mm",    "Anchor Fastener",
    "Ball Valve 1in", "Gate Valve 2in",  "Elbow 90 1in",    "Tee 1in",        "Reducer 2x1"};

// The financial year a company is generated for, 1 April to 31 March.
struct Year {
  int16_t year1;
  int16_t year2;
  std::string suffix;  // of the year's table names
  double start;        // 1 April
  double end;          // 31 March
  double newYearDay;   // 1 January of the second year
};

Year MakeYear(int16_t year1, int16_t year2) {
  return Year{year1,
              year2,
              data::YearSuffix(year1, year2),
              FirstOfApril(year1),
              FirstOfApril(year2) - 1,
              FirstOfApril(year2) - 90};
}

// The chart of accounts: the groups, then the ledgers, the parties among them.
struct Ledgers {
  std::vector<Account> accounts;
  int groupCount = 0;
  std::vector<int> debtors;    // the customers' accounts
  std::vector<int> creditors;  // the suppliers' accounts
  int nextId = 101;

  int ledgerCount() const { return static_cast<int>(accounts.size()) - groupCount; }
};

// The root with id 0, then groups and sub-groups of the four types.
std::vector<Account> Groups() {
  return {
      {0, "Primary", "G", 0, 0, ""},          {1, "Current Assets", "G", 0, 1, "A"},
      {2, "Fixed Assets", "G", 0, 1, "A"},    {3, "Current Liabilities", "G", 0, 1, "L"},
      {4, "Capital Account", "G", 0, 1, "L"}, {5, "Loans (Liability)", "G", 0, 1, "L"},
      {6, "Direct Expenses", "G", 0, 1, "E"}, {7, "Indirect Expenses", "G", 0, 1, "E"},
      {8, "Sales Accounts", "G", 0, 1, "I"},  {9, "Indirect Incomes", "G", 0, 1, "I"},
      {10, "Sundry Debtors", "G", 1, 2, "A"}, {11, "Bank Accounts", "G", 1, 2, "A"},
      {12, "Cash-in-hand", "G", 1, 2, "A"},   {13, "Sundry Creditors", "G", 3, 2, "L"},
      {14, "Duties & Taxes", "G", 3, 2, "L"},
  };
}

// The ledgers every company has, as many of them as the company's size takes.
void AddFixedLedgers(Ledgers& ledgers, int wanted) {
  struct Fixed {
    const char* name;
    int group;
  };
  const Fixed fixedLedgers[] = {{"Cash", 12},
                                {"State Bank of India", 11},
                                {"HDFC Bank", 11},
                                {"Capital - Partner A", 4},
                                {"Capital - Partner B", 4},
                                {"Term Loan - SBI", 5},
                                {"Furniture & Fixtures", 2},
                                {"Plant & Machinery", 2},
                                {"Computers", 2},
                                {"Output GST", 14},
                                {"Input GST", 14},
                                {"TDS Payable", 14},
                                {"Purchases", 6},
                                {"Freight Inward", 6},
                                {"Wages", 6},
                                {"Salaries", 7},
                                {"Rent", 7},
                                {"Electricity", 7},
                                {"Telephone", 7},
                                {"Printing & Stationery", 7},
                                {"Sales", 8},
                                {"Sales - Exports", 8},
                                {"Interest Received", 9},
                                {"Discount Received", 9}};
  for (const Fixed& fixed : fixedLedgers) {
    if (ledgers.ledgerCount() >= wanted) break;
    const Account& group = ledgers.accounts[static_cast<size_t>(fixed.group)];
    ledgers.accounts.push_back(
        {ledgers.nextId++, fixed.name, "L", group.id, group.level + 1, group.type});
  }
}

// The n-th name of a list of parties; once the list runs out, its names again with a number
// (`numbered` then the round).
template <size_t N>
std::string PartyName(const char* const (&list)[N], int n, const char* numbered) {
  const int listed = static_cast<int>(N);
  return n < listed ? list[n]
                    : std::string(list[n % listed]) + numbered + std::to_string(n / listed);
}

// Parties up to the number of ledgers asked: customers (Sundry Debtors) and suppliers (Sundry
// Creditors), five customers in every eight.
void AddParties(Ledgers& ledgers, int wanted) {
  int customer = 0;
  int supplier = 0;
  while (ledgers.ledgerCount() < wanted) {
    const bool isCustomer = (customer + supplier) % 8 < 5;
    std::string name;
    int group;
    if (isCustomer) {
      name = PartyName(kCustomers, customer++, " - Branch ");
      group = 10;
      ledgers.debtors.push_back(ledgers.nextId);
    } else {
      name = PartyName(kSuppliers, supplier++, " - Unit ");
      group = 13;
      ledgers.creditors.push_back(ledgers.nextId);
    }
    const Account& parent = ledgers.accounts[static_cast<size_t>(group)];
    ledgers.accounts.push_back(
        {ledgers.nextId++, name, "L", parent.id, parent.level + 1, parent.type});
  }
}

Ledgers MakeLedgers(int wanted) {
  Ledgers ledgers;
  ledgers.accounts = Groups();
  ledgers.groupCount = static_cast<int>(ledgers.accounts.size());
  AddFixedLedgers(ledgers, wanted);
  AddParties(ledgers, wanted);
  return ledgers;
}

struct Bill {
  int account;
  bool sales;
  double date;
  double amount;
  double settled = 0;
  double lastSettlement = 0;
  int voucher = 0;
  std::string refNo;
};

struct Settlement {
  int account;
  bool receipt;
  double date;
  std::vector<std::pair<size_t, double>> parts;  // bill index, amount
  int voucher = 0;
};

// One payment towards a bill.
struct Instalment {
  size_t bill;
  double date;
  double amount;
};

// The bills of the year and the receipt and payment vouchers settling them.
struct Trade {
  std::vector<Bill> bills;
  std::vector<Settlement> settlements;
};

// Sales bills to customers (about 65 in 100) and purchase bills from suppliers, dated within the
// year.
std::vector<Bill> DrawBills(Random& random, int count, const Ledgers& ledgers, const Year& year) {
  const std::vector<int>& debtors = ledgers.debtors;
  const std::vector<int>& creditors = ledgers.creditors;
  std::vector<Bill> bills;
  int salesNo = 0;
  int purchaseNo = 0;
  for (int i = 0; i < count && !(debtors.empty() && creditors.empty()); ++i) {
    const bool sales = creditors.empty() || (!debtors.empty() && random.Chance(65));
    const std::vector<int>& parties = sales ? debtors : creditors;
    Bill bill;
    bill.account =
        parties[static_cast<size_t>(random.Range(0, static_cast<int>(parties.size()) - 1))];
    bill.sales = sales;
    bill.date = year.start + random.Range(0, static_cast<int>(year.end - year.start));
    bill.amount = random.Amount(1500, sales ? 250000 : 400000);
    bill.refNo =
        sales ? "S/" + std::to_string(++salesNo) : "BILL-" + std::to_string(4000 + ++purchaseNo);
    bills.push_back(bill);
  }
  return bills;
}

// Each bill's fate: most are paid in one to three instalments, some only in part, the rest not
// at all (an instalment due after 31 March is paid on that day). Notes what each bill was paid
// and returns each party's instalments.
std::map<int, std::vector<Instalment>> DrawInstalments(Random& random, std::vector<Bill>& bills,
                                                       int openBillsPercent, const Year& year) {
  std::map<int, std::vector<Instalment>> instalmentsOfAccount;
  for (size_t index = 0; index < bills.size(); ++index) {
    Bill& bill = bills[index];
    const int fate = random.Range(1, 100);
    const int settledPercent = 100 - openBillsPercent;
    int parts = 0;
    double share = 1.0;
    if (fate <= settledPercent) {
      parts = random.Chance(45) ? 1 : random.Chance(60) ? 2 : 3;
    } else if (fate <= settledPercent + openBillsPercent / 3) {
      parts = 1;
      share = random.Range(20, 80) / 100.0;
    }
    double remaining = std::round(bill.amount * share * 100) / 100;
    double date = bill.date;
    for (int part = 0; part < parts; ++part) {
      date = std::min(year.end, date + random.Range(7, 60));
      const double amount =
          part + 1 == parts ? remaining : std::round(remaining * random.Range(30, 70)) / 100.0;
      remaining = std::round((remaining - amount) * 100) / 100;
      bill.settled += amount;
      bill.lastSettlement = date;
      instalmentsOfAccount[bill.account].push_back({index, date, amount});
    }
  }
  return instalmentsOfAccount;
}

// Each party's instalments, in date order, gathered into receipt or payment vouchers of about the
// size that gives the number of settlements asked.
std::vector<Settlement> GatherSettlements(
    Random& random, std::map<int, std::vector<Instalment>> instalmentsOfAccount, int wanted,
    const std::vector<Bill>& bills) {
  size_t instalmentCount = 0;
  for (const auto& entry : instalmentsOfAccount)
    instalmentCount += entry.second.size();
  std::vector<Settlement> settlements;
  const int perVoucher = std::max<int>(
      1, static_cast<int>(instalmentCount / static_cast<size_t>(std::max(1, wanted))));
  for (auto& [account, instalments] : instalmentsOfAccount) {
    std::sort(instalments.begin(), instalments.end(),
              [](const Instalment& a, const Instalment& b) { return a.date < b.date; });
    size_t next = 0;
    while (next < instalments.size()) {
      const size_t count = static_cast<size_t>(random.Range(1, 2 * perVoucher - 1));
      Settlement settlement{account, bills[instalments[next].bill].sales, 0, {}, 0};
      for (size_t k = 0; k < count && next < instalments.size(); ++k, ++next) {
        settlement.parts.emplace_back(instalments[next].bill, instalments[next].amount);
        settlement.date = std::max(settlement.date, instalments[next].date);
      }
      settlements.push_back(settlement);
    }
  }
  return settlements;
}

// Whether a bill's references are cleared: it is fully settled, and either every such bill is
// cleared or it was settled before January of the second year.
struct ClearingRule {
  bool clearAllSettled;
  double newYearDay;

  bool operator()(const Bill& bill) const {
    const bool fullySettled = bill.settled >= bill.amount - 0.005;
    return fullySettled && (clearAllSettled || bill.lastSettlement < newYearDay);
  }
};

// Voucher ids: the vouchers that carry an uncleared row come first, so that they stay within the
// 16-bit ids of the bill-wise transfer even in a large company; then the others by date.
void NumberVouchers(Trade& trade, const ClearingRule& cleared) {
  std::vector<Bill>& bills = trade.bills;
  std::vector<Settlement>& settlements = trade.settlements;
  std::vector<std::pair<int, size_t>> order;  // (rank, index); bills then settlements
  for (size_t i = 0; i < bills.size(); ++i)
    order.emplace_back(cleared(bills[i]) ? 1 : 0, i);
  for (size_t i = 0; i < settlements.size(); ++i) {
    bool anyOpen = false;
    for (const auto& part : settlements[i].parts)
      anyOpen = anyOpen || !cleared(bills[part.first]);
    order.emplace_back(anyOpen ? 0 : 1, bills.size() + i);
  }
  auto date = [&](size_t index) {
    return index < bills.size() ? bills[index].date : settlements[index - bills.size()].date;
  };
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return date(a.second) < date(b.second);
  });
  int voucher = 1;
  for (const auto& entry : order) {
    if (entry.second < bills.size()) {
      bills[entry.second].voucher = voucher++;
    } else {
      settlements[entry.second - bills.size()].voucher = voucher++;
    }
  }
}

// The bills, their settlements and the vouchers' ids. They are drawn before the balances, since a
// party's closing balance is what its bills leave outstanding.
Trade MakeTrade(Random& random, const CompanySize& size, const Ledgers& ledgers, const Year& year,
                const ClearingRule& cleared) {
  Trade trade;
  trade.bills = DrawBills(random, size.bills, ledgers, year);
  std::map<int, std::vector<Instalment>> instalments =
      DrawInstalments(random, trade.bills, size.openBillsPercent, year);
  trade.settlements =
      GatherSettlements(random, std::move(instalments), size.settlements, trade.bills);
  NumberVouchers(trade, cleared);
  return trade;
}

// What each party's bills leave outstanding, debit positive.
std::map<int, double> Outstanding(const std::vector<Bill>& bills) {
  std::map<int, double> outstanding;
  for (const Bill& bill : bills) {
    outstanding[bill.account] += (bill.amount - bill.settled) * (bill.sales ? 1 : -1);
  }
  return outstanding;
}

struct Balances {
  Value opening;
  Value openingSign;
  Value closing;
  Value closingSign;
};

// An account's balances. Groups have none. Parties close with what their bills leave
// outstanding; other ledgers with amounts of their type. The 5th, 9th and 13th ledger carry the
// cases a year change must survive: a zero balance, a Null balance and sign, a negative amount
// with the opposite sign.
Balances AccountBalances(Random& random, const Account& account,
                         const std::map<int, double>& outstanding, int ledgerIndex) {
  Balances balances;
  balances.closing = Value::Double(0);
  balances.closingSign = Value::Text(account.type == "L" || account.type == "I" ? "C" : "D");
  balances.opening = Value::Double(0);
  balances.openingSign = balances.closingSign;
  if (account.flag != "L") return balances;
  double net;  // debit positive
  if (auto found = outstanding.find(account.id); found != outstanding.end()) {
    net = std::round(found->second * 100) / 100;
  } else if (account.type == "A" || account.type == "E") {
    net = random.Amount(5000, 900000);
  } else {
    net = -random.Amount(5000, 1500000);
  }
  balances.closing = Value::Double(std::fabs(net));
  balances.closingSign = Value::Text(net >= 0 ? "D" : "C");
  balances.opening = Value::Double(random.Amount(0, 500000));
  if (ledgerIndex == 5) {
    balances.closing = Value::Double(0);
  } else if (ledgerIndex == 9) {
    balances.closing = Value::Null();
    balances.closingSign = Value::Null();
  } else if (ledgerIndex == 13) {
    balances.closing = Value::Double(-std::fabs(net));
    balances.closingSign = Value::Text(net >= 0 ? "C" : "D");
  }
  return balances;
}

// A ledger's debit and credit totals of each month, April to March.
void AddMonthlyBalances(Random& random, int accountId, const Year& year,
                        std::vector<std::vector<Value>>& rows) {
  for (int month = 0; month < 12; ++month) {
    const int calendarMonth = (month + 3) % 12 + 1;
    const int calendarYear = month < 9 ? year.year1 : year.year2;
    char period[16];
    std::snprintf(period, sizeof(period), "%04d%02d", calendarYear, calendarMonth);
    rows.push_back({Value::Integer(accountId), Value::Text(period),
                    Value::Double(random.Amount(0, 90000)),
                    Value::Double(random.Amount(0, 90000))});
  }
}

// The account's row of the account master, in the column order of InsertAccounts' insert.
std::vector<Value> MasterRow(Random& random, const Account& account, const Balances& balances,
                             const Year& year) {
  return {
      Value::Integer(account.id),
      Value::Text(account.name),
      Value::Text(account.flag),
      Value::Integer(account.group),
      Value::Integer(account.level),
      account.type.empty() ? Value::Null() : Value::Text(account.type),
      balances.opening,
      balances.openingSign,
      balances.closing,
      balances.closingSign,
      account.flag == "L" && account.type == "A"
          ? Value::Text("Plot " + std::to_string(account.id) + ", Industrial Area\r\nPune 411019")
          : Value::Null(),
      account.flag == "L" ? Value::Double(random.Range(0, 20) * 25000.0) : Value::Null(),
      Value::Boolean(true),
      Value::Date(year.start - 1460 + account.id % 700)};
}

std::vector<Value> DetailRow(const Account& account) {
  return {Value::Integer(account.id),
          account.flag == "L" ? Value::Text("020-2" + std::to_string(5550000 + account.id))
                              : Value::Null(),
          Value::Null(),
          Value::Text(account.flag == "G" ? "Group: " + account.name : "Ledger: " + account.name)};
}

// Every account with its balances and details, and every ledger's monthly balances. Every account
// has its details row, except one ledger (the 7th), as happens in users' books.
void InsertAccounts(data::Connection& connection, Random& random, const Ledgers& ledgers,
                    const std::vector<Bill>& bills, const Year& year) {
  const std::map<int, double> outstanding = Outstanding(bills);
  std::vector<std::vector<Value>> masterRows;
  std::vector<std::vector<Value>> detailRows;
  std::vector<std::vector<Value>> balanceRows;
  int ledgerIndex = 0;
  for (const Account& account : ledgers.accounts) {
    const bool ledger = account.flag == "L";
    if (ledger) ++ledgerIndex;
    const Balances balances = AccountBalances(random, account, outstanding, ledgerIndex);
    if (ledger) AddMonthlyBalances(random, account.id, year, balanceRows);
    masterRows.push_back(MasterRow(random, account, balances, year));
    if (!(ledger && ledgerIndex == 7)) detailRows.push_back(DetailRow(account));
  }
  connection.ExecuteBatch(
      "Insert into ACC_MASTER" + year.suffix +
          " (AM_AccId, AM_AccName, AM_GrpFlag, AM_GrpNo, AM_LevelNo, AM_AccType, AM_OpeningBal, "
          "AM_OpeningBalSign, AM_ClosingBal, AM_ClosingBalSign, AM_Address, AM_CreditLimit, "
          "AM_Active, AM_CreatedOn) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      masterRows);
  connection.ExecuteBatch("Insert into ACC_DETAILS" + year.suffix +
                              " (AD_AccId, AD_Phone, AD_Email, AD_Notes) values (?, ?, ?, ?)",
                          detailRows);
  connection.ExecuteBatch("Insert into ACC_BALANCE" + year.suffix + " values (?, ?, ?, ?)",
                          balanceRows);
}

void InsertTaxClasses(data::Connection& connection, const Year& year) {
  const std::pair<const char*, double> taxes[] = {{"GST Exempt", 0}, {"GST 5%", 5},
                                                  {"GST 12%", 12},   {"GST 18%", 18},
                                                  {"GST 28%", 28},   {"GST 3% (gold)", 3}};
  int taxId = 1;
  for (const auto& tax : taxes) {
    InsertRow(connection, "TAX_CLASS_MASTER" + year.suffix, {"TC_Id", "TC_Name", "TC_Rate"},
              {Value::Integer(taxId++), Value::Text(tax.first), Value::Double(tax.second)});
  }
}

// Three groups, then items with their stock; one negative and one Null closing stock.
void InsertItems(data::Connection& connection, Random& random, int count, const Year& year) {
  std::vector<std::vector<Value>> itemRows;
  const char* const groups[] = {"Raw Materials", "Hardware", "Paints & Chemicals"};
  for (int g = 0; g < 3; ++g) {
    itemRows.push_back({Value::Integer(g + 1), Value::Text(groups[g]), Value::Text("G"),
                        Value::Double(0), Value::Double(0), Value::Null()});
  }
  for (int i = 0; i < count; ++i) {
    const int listed = static_cast<int>(std::size(kItems));
    const std::string name =
        i < listed ? kItems[i]
                   : std::string(kItems[i % listed]) + " Grade " + std::to_string(i / listed);
    Value closing = Value::Double(random.Range(0, 4000) / 4.0);
    if (i == 3) closing = Value::Double(-12.5);
    if (i == 6) closing = Value::Null();
    if (i == 8) closing = Value::Double(0);
    itemRows.push_back({Value::Integer(10 + i), Value::Text(name), Value::Text("I"),
                        Value::Double(random.Range(0, 2000) / 4.0), closing,
                        Value::Text(i % 3 == 0   ? "Kg"
                                    : i % 3 == 1 ? "Nos"
                                                 : "Ltr")});
  }
  connection.ExecuteBatch("Insert into ITEMS" + year.suffix +
                              " (IM_ItemId, IM_ItemName, IM_GrpFlag, IM_OpeningBal, "
                              "IM_ClosingBal, IM_Unit) values (?, ?, ?, ?, ?, ?)",
                          itemRows);
}

// Rows of the voucher table and of the bill-wise references, in their insert's column order.
struct VoucherRows {
  std::vector<std::vector<Value>> vouchers;
  std::vector<std::vector<Value>> references;
};

// Each bill's voucher and its new reference. A few bills were keyed with the voucher type in
// lower case by an old release.
void AddBillVouchers(Random& random, const std::vector<Bill>& bills, const ClearingRule& cleared,
                     VoucherRows& rows) {
  int lowerCaseSales = 0;
  for (const Bill& bill : bills) {
    const bool isCleared = cleared(bill);
    std::string type = bill.sales ? "Sales" : "Purchase";
    if (bill.sales && !isCleared && lowerCaseSales < 2 && random.Chance(10)) {
      type = "sales";
      ++lowerCaseSales;
    }
    rows.vouchers.push_back({Value::Integer(bill.voucher), Value::Date(bill.date),
                             Value::Text(type), Value::Text(bill.refNo), Value::Text(""),
                             Value::Double(bill.amount), Value::Null()});
    rows.references.push_back(
        {Value::Integer(bill.voucher), Value::Text(type), Value::Integer(bill.account),
         bill.sales ? Value::Double(bill.amount)
                    : (random.Chance(50) ? Value::Null() : Value::Double(0)),
         bill.sales ? (random.Chance(50) ? Value::Null() : Value::Double(0))
                    : Value::Double(bill.amount),
         Value::Integer(bill.voucher), Value::Integer(bill.account), Value::Boolean(isCleared),
         Value::Text(bill.refNo), Value::Date(bill.date), Value::Text("New Ref"),
         type == "sales" ? Value::Null() : Value::Text(bill.sales ? "D" : "C")});
  }
}

// Each receipt or payment voucher with a reference against each bill it settles.
void AddSettlementVouchers(const Trade& trade, const ClearingRule& cleared, VoucherRows& rows) {
  int receiptNo = 0;
  for (const Settlement& settlement : trade.settlements) {
    double total = 0;
    for (const auto& part : settlement.parts) {
      const Bill& bill = trade.bills[part.first];
      total += part.second;
      rows.references.push_back(
          {Value::Integer(settlement.voucher),
           Value::Text(settlement.receipt ? "Receipt" : "Payment"), Value::Integer(bill.account),
           settlement.receipt ? Value::Null() : Value::Double(part.second),
           settlement.receipt ? Value::Double(part.second) : Value::Null(),
           Value::Integer(bill.voucher), Value::Integer(bill.account),
           Value::Boolean(cleared(bill)), Value::Text(bill.refNo), Value::Date(bill.date),
           Value::Text("Agst Ref"), Value::Text(settlement.receipt ? "C" : "D")});
    }
    rows.vouchers.push_back(
        {Value::Integer(settlement.voucher), Value::Date(settlement.date),
         Value::Text(settlement.receipt ? "Receipt" : "Payment"),
         Value::Text((settlement.receipt ? "R/" : "P/") + std::to_string(++receiptNo)),
         Value::Text("Against bills"), Value::Double(total), Value::Null()});
  }
}

// Vouchers and bill-wise references.
void InsertVouchers(data::Connection& connection, Random& random, const Trade& trade,
                    const ClearingRule& cleared, const Year& year) {
  VoucherRows rows;
  AddBillVouchers(random, trade.bills, cleared, rows);
  AddSettlementVouchers(trade, cleared, rows);
  connection.ExecuteBatch("Insert into Vouchers" + year.suffix +
                              " (V_Id, V_Date, V_Type, V_No, V_Narration, V_Amount, V_Extra5) "
                              "values (?, ?, ?, ?, ?, ?, ?)",
                          rows.vouchers);
  connection.ExecuteBatch("Insert into REFERENCE" + year.suffix +
                              " (R_VoucherId, R_VoucherType, R_AccId, R_DrAmt, R_CrAmt, R_RefId, "
                              "R_RefAccId, R_Cleared, R_RefNo, R_RefDate, R_RefType, R_NetFlag) "
                              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          rows.references);
}

// Cheques of the year, from customers.
void InsertCheques(data::Connection& connection, Random& random, const std::vector<int>& debtors,
                   const Year& year) {
  for (int i = 1; i <= 12 && !debtors.empty(); ++i) {
    InsertRow(connection, "Cheque_Register" + year.suffix,
              {"CR_Id", "CR_ChequeNo", "CR_ChequeDate", "CR_BankAccId", "CR_PartyAccId",
               "CR_Amount", "CR_VoucherId", "CR_Status", "CR_ClearedOn"},
              {Value::Integer(i), Value::Text(std::to_string(553000 + i * 37)),
               Value::Date(year.start + i * 25), Value::Integer(102),
               Value::Integer(debtors[static_cast<size_t>(i) % debtors.size()]),
               Value::Double(random.Amount(5000, 90000)), Value::Null(), Value::Text("Cleared"),
               Value::Date(year.start + i * 25 + 4)});
  }
}

// Patch n was applied by version 5.2.(699 + 2n); patch 28 is 5.2.755.
void InsertPatchHistory(data::Connection& connection, const Year& year) {
  for (int patch = 1; patch <= 30; ++patch) {
    InsertRow(
        connection, data::kPatchHistoryTable,
        {"P_Id", "P_VesionNo", "P_ImplementRemarks", "P_RunOn"},
        {Value::Integer(patch), Value::Text("5.2." + std::to_string(699 + 2 * patch)),
         Value::Text(patch == 2 ? "Already applied - skipped" : "Patch Successfully Applied..."),
         Value::Date(year.start + 10 + patch * 9 + 0.5)});
  }
}

}  // namespace

void FillCompany(data::Connection& connection, int16_t year1, int16_t year2,
                 const CompanySize& size, uint64_t seed) {
  Random random(seed);
  const Year year = MakeYear(year1, year2);
  const ClearingRule cleared{size.clearAllSettled, year.newYearDay};
  connection.Execute("BEGIN");
  const Ledgers ledgers = MakeLedgers(size.ledgers);
  const Trade trade = MakeTrade(random, size, ledgers, year, cleared);
  InsertAccounts(connection, random, ledgers, trade.bills, year);
  InsertTaxClasses(connection, year);
  InsertItems(connection, random, size.items, year);
  InsertVouchers(connection, random, trade, cleared, year);
  InsertCheques(connection, random, ledgers.debtors, year);
  InsertPatchHistory(connection, year);
  connection.Execute("COMMIT");
}

namespace {

// The companies and other folders of the demo data folder, which does not exist yet.
void FillDemoDataFolder(const std::string& dataFolder, const std::string& password,
                        data::StorageFormat format) {
  namespace fs = std::filesystem;
  fs::create_directories(dataFolder);
  struct Company {
    const char* code;
    const char* name;
    int ledgers;
    uint64_t seed;
  };
  const Company companies[] = {{"NTR", "North Traders", 60, 2019},
                               {"VDO", "Vorda Demo (Old)", 30, 7}};
  for (const Company& company : companies) {
    const std::string folder = dataFolder + company.code;
    fs::create_directories(folder);
    std::vector<std::string> fields(17);
    fields[0] = company.name;
    fields[1] = company.code;
    fields[2] = "Plot 14, MIDC Bhosari";
    fields[3] = "Pune";
    fields[4] = "411026";
    WriteCompanyInfoFile(app::JoinPath(folder, std::string(company.code) + ".zco"), fields);
    const std::string path = data::CompanyDatabasePath(dataFolder, company.code, 2019, 2020);
    builder::CompanyDatabaseOptions options;
    options.format = format;
    builder::CreateCompanyDatabase(path, password, 2019, 2020, options);
    data::Connection connection;
    connection.OpenFile(path, password);
    CompanySize size;
    size.ledgers = company.ledgers;
    FillCompany(connection, 2019, 2020, size, company.seed);
  }
  // Folders that are not companies: a name of the wrong length, and a company folder whose
  // information file is missing.
  fs::create_directories(dataFolder + "XY");
  fs::create_directories(dataFolder + "ARCHIVE");
  fs::create_directories(dataFolder + "ZZZ");
}

}  // namespace

bool CreateDemoDataFolder(const std::string& programFolder, const std::string& dataFolder,
                          const std::string& password, data::StorageFormat format) {
  namespace fs = std::filesystem;
  const bool made = !fs::exists(dataFolder);
  if (made) {
    // A folder left half-filled would be taken for the demo data by the next run: what this call
    // made goes again when it fails (a Jet password of more than 20 characters, a full disk).
    try {
      FillDemoDataFolder(dataFolder, password, format);
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(dataFolder, ignored);
      throw;
    }
  }
  const std::string settings = app::SettingsFilePath(programFolder);
  if (!fs::exists(settings)) {
    app::Write_INI_Value(settings, "Login", "DatabasePath", dataFolder);
    app::Write_INI_Value(settings, "Login", "UseOpenPath", "D");
    app::Write_INI_Value(settings, "Login", "DatabasePassword", password);
  }
  WriteDifferenceFile(app::JoinPath(programFolder, "Difference.csv"));
  return made;
}

}  // namespace demo
