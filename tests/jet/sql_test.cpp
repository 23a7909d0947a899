// The kinds of SELECT the program runs give the same answers on the virtual tables as on plain
// SQLite tables holding the same rows under the same declared types; writes are refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/vtab.h"
#include "jet_test_support.h"

namespace {

using Param = std::variant<long long, double, std::string>;
using Cell = std::variant<std::monostate, long long, double, std::string, std::vector<uint8_t>>;

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = jet::Database::Open(jet_test::FixturePath("company.mdb"), "");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    db_.reset(raw);
    jet::AttachVirtualTables(db_.get(), *database_);
    // The same rows in ordinary tables with the same declared column types and collations.
    Exec("ATTACH ':memory:' AS plain");
    for (const std::string& name : database_->UserTableNames()) {
      const jet::TableDef& def = database_->Table(name);
      std::string columns;
      for (const jet::ColumnDef& c : def.columns) {
        columns += (c.position ? ", \"" : "\"") + c.name + "\" " + jet::SqlColumnType(c);
      }
      Exec("CREATE TABLE plain.\"" + name + "\" (" + columns + ")");
      Exec("INSERT INTO plain.\"" + name + "\" SELECT * FROM main.\"" + name + "\"");
    }
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
  }

  // Runs `sql` with {S} standing for the schema ("main" or "plain").
  std::vector<std::vector<Cell>> Query(std::string sql, const std::string& schema,
                                       const std::vector<Param>& params) {
    for (size_t at; (at = sql.find("{S}")) != std::string::npos;)
      sql.replace(at, 3, schema);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_.get());
    for (size_t i = 0; i < params.size(); ++i) {
      int at = static_cast<int>(i + 1);
      if (auto* n = std::get_if<long long>(&params[i])) sqlite3_bind_int64(statement, at, *n);
      if (auto* d = std::get_if<double>(&params[i])) sqlite3_bind_double(statement, at, *d);
      if (auto* s = std::get_if<std::string>(&params[i])) {
        sqlite3_bind_text(statement, at, s->c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    std::vector<std::vector<Cell>> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<Cell> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER:
            row.emplace_back(sqlite3_column_int64(statement, i));
            break;
          case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(statement, i));
            break;
          case SQLITE_TEXT:
            row.emplace_back(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
            break;
          case SQLITE_BLOB: {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(statement, i));
            row.emplace_back(std::vector<uint8_t>(p, p + sqlite3_column_bytes(statement, i)));
            break;
          }
          default:
            row.emplace_back(std::monostate{});
        }
      }
      rows.push_back(std::move(row));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_.get());
    sqlite3_finalize(statement);
    return rows;
  }

  std::unique_ptr<jet::Database> database_;
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr, sqlite3_close};
};

// Numbers compare by value: a NUMERIC-affinity plain column stores 0.0 as the integer 0.
bool SameCell(const Cell& a, const Cell& b) {
  auto number = [](const Cell& c, double& out) {
    if (auto* i = std::get_if<long long>(&c))
      out = static_cast<double>(*i);
    else if (auto* d = std::get_if<double>(&c))
      out = *d;
    else
      return false;
    return true;
  };
  double x, y;
  if (number(a, x) && number(b, y)) return x == y || std::fabs(x - y) <= 1e-9 * std::fabs(x);
  return a == b;
}

struct ProgramQuery {
  const char* sql;
  std::vector<Param> params;
  size_t minimumRows;  // guards against a query that silently matches nothing
};

TEST_F(SqlTest, ProgramQueriesAnswerLikePlainTables) {
  const std::vector<ProgramQuery> queries = {
      {"SELECT * FROM {S}.ACC_MASTER_2019_2020 WHERE AM_AccId = ?", {5LL}, 1},
      {"SELECT * FROM {S}.ACC_MASTER_2019_2020 WHERE AM_AccId = ?", {5.0}, 1},
      {"SELECT * FROM {S}.ACC_MASTER_2019_2020 WHERE AM_AccId = ?", {std::string("5")}, 1},
      {"SELECT * FROM {S}.acc_master_2019_2020 WHERE am_accid IN (?, ?, ?) ORDER BY AM_AccId",
       {1LL, 7LL, 100000LL},
       2},
      {"SELECT AM_AccId, AM_AccName FROM {S}.ACC_MASTER_2019_2020 WHERE AM_AccName = ?",
       {std::string("CURRENT ASSETS")},
       1},
      {"SELECT * FROM {S}.ACC_MASTER_2019_2020 WHERE AM_GrpFlag = ? ORDER BY AM_AccName, AM_AccId",
       {std::string("g")},
       10},
      {"SELECT * FROM {S}.ACC_MASTER_2019_2020 WHERE AM_AccId > ? AND AM_LevelNo < ? "
       "ORDER BY AM_AccId",
       {50LL, 3LL},
       1},
      {"SELECT AM_AccType, COUNT(*), SUM(AM_OpeningBal), MIN(AM_ClosingBal), MAX(AM_CreatedOn) "
       "FROM {S}.ACC_MASTER_2019_2020 GROUP BY AM_AccType ORDER BY AM_AccType",
       {},
       3},
      {"SELECT MAX(AM_AccId), MIN(AM_AccName), COUNT(AM_Address) FROM {S}.ACC_MASTER_2019_2020",
       {},
       1},
      {"SELECT * FROM {S}.ACC_BALANCE_2019_2020 WHERE AB_AccId = ? ORDER BY AB_Period",
       {126LL},
       12},
      {"SELECT * FROM {S}.ACC_BALANCE_2019_2020 WHERE AB_AccId = ? AND AB_Period = ?",
       {126LL, std::string("201912")},
       1},
      {"SELECT COUNT(*), SUM(AB_DrAmt), SUM(AB_CrAmt) FROM {S}.ACC_BALANCE_2019_2020 "
       "WHERE AB_Period < ?",
       {std::string("201910")},
       1},
      {"SELECT * FROM {S}.REFERENCE_2019_2020 WHERE R_AccId IN (?, ?, ?) AND R_DrAmt > ? "
       "ORDER BY R_RowId",
       {126LL, 130LL, 200LL, 1000.0},
       1},
      {"SELECT * FROM {S}.REFERENCE_2019_2020 WHERE R_Cleared = 1 AND R_VoucherType = ? "
       "ORDER BY R_RowId",
       {std::string("SALES")},
       10},
      {"SELECT R_RefId, SUM(R_DrAmt) - SUM(R_CrAmt), COUNT(*) FROM {S}.REFERENCE_2019_2020 "
       "GROUP BY R_RefId HAVING COUNT(*) > 1 ORDER BY R_RefId",
       {},
       10},
      {"SELECT m.AM_AccId, m.AM_AccName, COUNT(*), SUM(r.R_DrAmt) FROM {S}.ACC_MASTER_2019_2020 m "
       "JOIN {S}.REFERENCE_2019_2020 r ON r.R_AccId = m.AM_AccId GROUP BY m.AM_AccId "
       "ORDER BY m.AM_AccId",
       {},
       10},
      {"SELECT r.R_RowId, m.AM_AccName FROM {S}.REFERENCE_2019_2020 r LEFT JOIN "
       "{S}.ACC_MASTER_2019_2020 m ON m.AM_AccId = r.R_RefAccId WHERE r.R_RowId < ? "
       "ORDER BY r.R_RowId",
       {200LL},
       100},
      {"SELECT * FROM {S}.Vouchers_2019_2020 WHERE V_Date >= ? AND V_Date < ? ORDER BY V_Date, "
       "V_Id",
       {43617.0, 43647.0},
       10},
      {"SELECT V_Type, COUNT(*), SUM(V_Amount) FROM {S}.vouchers_2019_2020 GROUP BY V_Type "
       "ORDER BY V_Type",
       {},
       3},
      {"SELECT * FROM {S}.ITEMS_2019_2020 ORDER BY IM_ItemName DESC, IM_ItemId", {}, 50},
      {"SELECT * FROM {S}.ACC_DETAILS_2019_2020 WHERE AD_Notes LIKE ? ORDER BY AD_AccId",
       {std::string("%level 1%")},
       1},
      {"SELECT * FROM {S}.Z_PATCH_HISTORY_52_700 WHERE P_VesionNo = ?",
       {std::string("5.2.755")},
       1},
      {"SELECT * FROM {S}.Cheque_Register_2019_2020 WHERE CR_Status = ? ORDER BY CR_Id",
       {std::string("cleared")},
       1},
      {"SELECT COUNT(*) FROM {S}.OLD_NOTES_2018_2019 WHERE ON_Text IS NOT NULL", {}, 1},
      // Whole-number columns without an index: the scan passes over rows by itself.
      {"SELECT * FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = ? ORDER BY R_RowId", {178LL}, 47},
      {"SELECT * FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = ? ORDER BY R_RowId", {178.0}, 47},
      {"SELECT R_RowId FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = ? ORDER BY R_RowId",
       {std::string("178")},
       47},
      {"SELECT R_RowId FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = ?", {178.5}, 0},
      {"SELECT R_RowId FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = ?", {5000000000LL}, 0},
      {"SELECT R_RowId FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = NULL", {}, 0},
      {"SELECT AM_AccId FROM {S}.ACC_MASTER_2019_2020 WHERE AM_LevelNo = ? ORDER BY AM_AccId",
       {2LL},
       45},
      {"SELECT AM_AccId FROM {S}.ACC_MASTER_2019_2020 WHERE AM_LevelNo = ?", {70000LL}, 0},
      {"SELECT AM_AccId FROM {S}.ACC_MASTER_2019_2020 WHERE AM_LevelNo = ? AND AM_GrpFlag = ? "
       "ORDER BY AM_AccId",
       {3LL, std::string("l")},
       100},
      {"SELECT r.R_RowId, m.AM_LevelNo FROM {S}.ACC_MASTER_2019_2020 m JOIN "
       "{S}.REFERENCE_2019_2020 r ON r.R_RefAccId = m.AM_AccId WHERE m.AM_AccId < ? "
       "ORDER BY r.R_RowId",
       {180LL},
       47},
  };
  for (const ProgramQuery& q : queries) {
    SCOPED_TRACE(q.sql);
    auto viaJet = Query(q.sql, "main", q.params);
    auto viaPlain = Query(q.sql, "plain", q.params);
    EXPECT_GE(viaJet.size(), q.minimumRows);
    ASSERT_EQ(viaJet.size(), viaPlain.size());
    for (size_t r = 0; r < viaJet.size(); ++r) {
      ASSERT_EQ(viaJet[r].size(), viaPlain[r].size());
      for (size_t c = 0; c < viaJet[r].size(); ++c) {
        EXPECT_TRUE(SameCell(viaJet[r][c], viaPlain[r][c])) << "row " << r << " column " << c;
      }
    }
  }
}

TEST_F(SqlTest, WholeNumberEqualityOnAColumnWithoutIndexFiltersInTheScan) {
  // The plan number of such a scan is 65536 + the column's position (R_RefAccId is column 7).
  auto plan = Query("EXPLAIN QUERY PLAN SELECT * FROM {S}.REFERENCE_2019_2020 WHERE R_RefAccId = ?",
                    "main", {178LL});
  ASSERT_FALSE(plan.empty());
  const auto* detail = std::get_if<std::string>(&plan.front().back());
  ASSERT_NE(detail, nullptr);
  EXPECT_NE(detail->find("INDEX 65543"), std::string::npos) << *detail;
}

TEST_F(SqlTest, RowidFindsTheSameRow) {
  auto rows = Query("SELECT rowid, AM_AccId FROM {S}.ACC_MASTER_2019_2020", "main", {});
  ASSERT_GT(rows.size(), 100u);
  for (size_t i = 0; i < rows.size(); i += 37) {
    auto again = Query("SELECT AM_AccId FROM {S}.ACC_MASTER_2019_2020 WHERE rowid = ?", "main",
                       {std::get<long long>(rows[i][0])});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][0], rows[i][1]);
    auto asReal = Query("SELECT AM_AccId FROM {S}.ACC_MASTER_2019_2020 WHERE rowid = ?", "main",
                        {static_cast<double>(std::get<long long>(rows[i][0]))});
    EXPECT_EQ(asReal, again);
    auto asText = Query("SELECT AM_AccId FROM {S}.ACC_MASTER_2019_2020 WHERE rowid = ?", "main",
                        {std::to_string(std::get<long long>(rows[i][0]))});
    EXPECT_EQ(asText, again);
  }
  EXPECT_TRUE(
      Query("SELECT * FROM {S}.ACC_MASTER_2019_2020 WHERE rowid = ?", "main", {7LL}).empty());
}

// The fixture opens the file read-only: writes fail and leave it alone.
TEST_F(SqlTest, WritesAreRefusedAndTheFileIsLeftAlone) {
  std::vector<uint8_t> before = jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"));
  for (const char* sql : {
           "INSERT INTO TAX_CLASS_MASTER_2019_2020 VALUES (99, 'New', 1.5)",
           "UPDATE TAX_CLASS_MASTER_2019_2020 SET TC_Rate = 2 WHERE TC_Id = 1",
           "DELETE FROM TAX_CLASS_MASTER_2019_2020",
           "ALTER TABLE TAX_CLASS_MASTER_2019_2020 RENAME TO Other",
       }) {
    SCOPED_TRACE(sql);
    char* error = nullptr;
    EXPECT_NE(sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error), SQLITE_OK);
    std::string message = error ? error : "";
    sqlite3_free(error);
    EXPECT_TRUE(message.find("read-only") != std::string::npos ||
                message.find("not possible here") != std::string::npos)
        << message;
  }
  // SQLite does not pass on the module's message for DROP; it must still fail and keep the table.
  EXPECT_NE(
      sqlite3_exec(db_.get(), "DROP TABLE TAX_CLASS_MASTER_2019_2020", nullptr, nullptr, nullptr),
      SQLITE_OK);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM {S}.TAX_CLASS_MASTER_2019_2020", "main", {})[0][0],
            Cell(11LL));
  EXPECT_EQ(jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb")), before);
}

}  // namespace
