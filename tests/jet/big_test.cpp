// big.mdb (200,000 rows, deep primary-key index, large usage maps) read through the API and the
// virtual table agrees with its summary: counts, sums, extremes and the first and last rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "data/jet/database.h"
#include "data/jet/index_reader.h"
#include "data/jet/text.h"
#include "data/jet/vtab.h"
#include "jet_test_support.h"

namespace {

using jet_test::Json;

double Number(const Json& j) {
  return std::strtod(jet_test::NumberText(j).c_str(), nullptr);
}

TEST(BigTest, ScanMatchesSummary) {
  Json summary = jet_test::LoadJson(jet_test::FixturePath("big.summary.json"));
  auto db = jet::Database::Open(jet_test::FixturePath("big.mdb"), "");
  ASSERT_EQ(db->UserTableNames(), std::vector<std::string>{"Ledger200k"});
  const jet::TableDef& def = db->Table("Ledger200k");
  const jet::ColumnDef& id = *def.FindColumn("L_Id");
  const jet::ColumnDef& code = *def.FindColumn("L_Code");
  const jet::ColumnDef& amount = *def.FindColumn("L_Amount");
  const jet::ColumnDef& date = *def.FindColumn("L_Date");
  const jet::ColumnDef& posted = *def.FindColumn("L_Posted");

  const Json& stats = summary["stats"];
  size_t total = summary["rowCount"];
  size_t rows = 0, amountNulls = 0, dateNulls = 0, posts = 0, nonAscii = 0;
  long long idSum = 0, idMin = 1LL << 40, idMax = -(1LL << 40);
  size_t codeMin = 1000, codeMax = 0;
  double amountSum = 0, amountMin = INFINITY, amountMax = -INFINITY;
  double dateMin = INFINITY, dateMax = -INFINITY;
  std::vector<std::vector<jet::Value>> first, last;
  for (jet::RowCursor cursor = db->Scan(def); cursor.Next(); ++rows) {
    std::vector<jet::Value> values = cursor.GetAll();
    long long i = std::get<int32_t>(values[id.position]);
    idSum += i;
    idMin = std::min(idMin, i);
    idMax = std::max(idMax, i);
    const std::string& text = std::get<std::string>(values[code.position]);
    std::optional<std::u16string> units = jet::Utf8ToUtf16(text);
    codeMin = std::min(codeMin, units->size());
    codeMax = std::max(codeMax, units->size());
    nonAscii += std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
    if (jet::IsNull(values[amount.position])) {
      ++amountNulls;
    } else {
      double a = std::get<double>(values[amount.position]);
      amountSum += a;
      amountMin = std::min(amountMin, a);
      amountMax = std::max(amountMax, a);
    }
    if (jet::IsNull(values[date.position])) {
      ++dateNulls;
    } else {
      double d = std::get<jet::DateTime>(values[date.position]).days;
      dateMin = std::min(dateMin, d);
      dateMax = std::max(dateMax, d);
    }
    posts += std::get<bool>(values[posted.position]) ? 1 : 0;
    if (first.size() < 5) first.push_back(values);
    last.push_back(std::move(values));
    if (last.size() > 5) last.erase(last.begin());
  }
  EXPECT_EQ(rows, total);
  EXPECT_EQ(def.rowCount, total);
  EXPECT_EQ(idSum, stats["L_Id"]["sum"].get<long long>());
  EXPECT_EQ(idMin, stats["L_Id"]["min"].get<long long>());
  EXPECT_EQ(idMax, stats["L_Id"]["max"].get<long long>());
  EXPECT_EQ(codeMin, stats["L_Code"]["minLength"].get<size_t>());
  EXPECT_EQ(codeMax, stats["L_Code"]["maxLength"].get<size_t>());
  EXPECT_EQ(nonAscii, stats["L_Code"]["nonAscii"].get<size_t>());
  EXPECT_EQ(amountNulls, stats["L_Amount"]["null"].get<size_t>());
  EXPECT_EQ(amountSum, Number(stats["L_Amount"]["sumLeftToRightInRowOrder"]));
  EXPECT_EQ(amountMin, Number(stats["L_Amount"]["min"]));
  EXPECT_EQ(amountMax, Number(stats["L_Amount"]["max"]));
  EXPECT_EQ(dateNulls, stats["L_Date"]["null"].get<size_t>());
  EXPECT_NEAR(dateMin, jet_test::OleDaysFromIso(stats["L_Date"]["min"]), 1e-8);
  EXPECT_NEAR(dateMax, jet_test::OleDaysFromIso(stats["L_Date"]["max"]), 1e-8);
  EXPECT_EQ(posts, stats["L_Posted"]["true"].get<size_t>());
  for (size_t r = 0; r < 5; ++r) {
    for (const jet::ColumnDef& c : def.columns) {
      EXPECT_EQ(
          jet_test::CompareValue(c, first[r][c.position], summary["firstRows"][r][c.position]), "");
      EXPECT_EQ(jet_test::CompareValue(c, last[r][c.position], summary["lastRows"][r][c.position]),
                "");
    }
  }

  // The primary key's leaves list every row once.
  std::vector<jet::IndexEntry> entries =
      jet::IndexReader(db->file(), def, def.RealIndexOf(def.indexes[0])).AllEntries();
  EXPECT_EQ(entries.size(), total);
}

TEST(BigTest, SqlAggregatesMatchSummary) {
  Json summary = jet_test::LoadJson(jet_test::FixturePath("big.summary.json"));
  auto database = jet::Database::Open(jet_test::FixturePath("big.mdb"), "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  jet::AttachVirtualTables(db.get(), *database);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(),
                               "SELECT COUNT(*), SUM(L_Id), COUNT(L_Amount), printf('%.2f', "
                               "SUM(L_Amount)), MIN(L_Amount), MAX(L_Amount), COUNT(L_Date), "
                               "SUM(L_Posted), MIN(L_Code COLLATE BINARY) FROM Ledger200k",
                               -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const Json& stats = summary["stats"];
  EXPECT_EQ(sqlite3_column_int64(statement, 0), summary["rowCount"].get<long long>());
  EXPECT_EQ(sqlite3_column_int64(statement, 1), stats["L_Id"]["sum"].get<long long>());
  EXPECT_EQ(sqlite3_column_int64(statement, 2), stats["L_Amount"]["nonNull"].get<long long>());
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)),
               stats["L_Amount"]["sumOfExactValuesRoundedTo2Decimals"].get<std::string>().c_str());
  EXPECT_EQ(sqlite3_column_double(statement, 4), Number(stats["L_Amount"]["min"]));
  EXPECT_EQ(sqlite3_column_double(statement, 5), Number(stats["L_Amount"]["max"]));
  EXPECT_EQ(sqlite3_column_int64(statement, 6), stats["L_Date"]["nonNull"].get<long long>());
  EXPECT_EQ(sqlite3_column_int64(statement, 7), stats["L_Posted"]["true"].get<long long>());
  sqlite3_finalize(statement);
}

}  // namespace
