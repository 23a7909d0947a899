// Every fixture database read through the engine's API and through the SQLite virtual tables
// must equal the independent reader's JSON dump of it: tables, columns, indexes and every value.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>

#include "data/jet/database.h"
#include "data/jet/text.h"
#include "data/jet/vtab.h"
#include "jet_test_support.h"

namespace {

using jet_test::Json;

struct Fixture {
  const char* mdb;
  const char* json;
  const char* password;
};

std::ostream& operator<<(std::ostream& out, const Fixture& f) {
  return out << f.mdb;
}

const Fixture kFixtures[] = {
    {"adox_jet4.mdb", "adox_jet4.json", ""},
    {"compIndexTestV2000.mdb", "compIndexTestV2000.json", ""},
    {"company.mdb", "company.json", ""},
    {"company-pw.mdb", "company-pw.json", "Vrd!2019#Yc-Pass_01"},
    {"delColTestV2000.mdb", "delColTestV2000.json", ""},
    {"delTestV2000.mdb", "delTestV2000.json", ""},
    {"encoded.mdb", "encoded.json", ""},
    {"encoded-decoded.mdb", "encoded.json", ""},
    {"fixedNumericTestV2000.mdb", "fixedNumericTestV2000.json", ""},
    {"overflowTestV2000.mdb", "overflowTestV2000.json", ""},
    {"testUnicodeCompV2003.mdb", "testUnicodeCompV2003.json", ""},
    {"types.mdb", "types.json", ""},
};

// Dump JSON is loaded once per file; company.json is large.
const Json& DumpOf(const std::string& name) {
  static std::map<std::string, Json> cache;
  auto found = cache.find(name);
  if (found == cache.end()) {
    found = cache.emplace(name, jet_test::LoadJson(jet_test::FixturePath(name))).first;
  }
  return found->second;
}

class FixtureTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    database_ = jet::Database::Open(jet_test::FixturePath(GetParam().mdb), GetParam().password);
    dump_ = &DumpOf(GetParam().json);
  }

  std::unique_ptr<jet::Database> database_;
  const Json* dump_ = nullptr;
};

TEST_P(FixtureTest, TablesColumnsAndIndexesMatchDump) {
  std::vector<std::string> names = database_->UserTableNames();
  std::vector<std::string> expectedNames;
  for (const Json& table : (*dump_)["tables"])
    expectedNames.push_back(table["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expectedNames);  // the dump lists tables sorted by name

  for (const Json& table : (*dump_)["tables"]) {
    SCOPED_TRACE(table["name"].get<std::string>());
    const jet::TableDef& def = database_->Table(table["name"].get<std::string>());
    EXPECT_EQ(def.rowCount, table["rowCount"].get<uint32_t>());
    ASSERT_EQ(def.columns.size(), table["columns"].size());
    for (size_t i = 0; i < def.columns.size(); ++i) {
      const jet::ColumnDef& c = def.columns[i];
      const Json& want = table["columns"][i];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.name, want["name"].get<std::string>());
      EXPECT_EQ(jet::ColumnTypeName(c.type), want["type"].get<std::string>());
      bool isText = c.type == jet::ColumnType::Text;
      EXPECT_EQ(isText ? c.maxChars() : c.length, want["length"].get<int>());
      EXPECT_EQ(c.length, want["bytes"].get<int>());
      EXPECT_EQ(c.isAutoNumber(), want["autoNumber"].get<bool>());
      EXPECT_EQ(!c.isFixed(), want["variableLength"].get<bool>());
      if (want.contains("compressedUnicode")) {
        EXPECT_EQ(c.compressedUnicode(), want["compressedUnicode"].get<bool>());
        EXPECT_EQ(c.isHyperlink(), want["hyperlink"].get<bool>());
      }
      if (want.contains("precision")) {
        EXPECT_EQ(c.precision, want["precision"].get<int>());
        EXPECT_EQ(c.scale, want["scale"].get<int>());
      }
    }
    ASSERT_EQ(def.indexes.size(), table["indexes"].size());
    for (size_t i = 0; i < def.indexes.size(); ++i) {
      const jet::LogicalIndexDef& index = def.indexes[i];
      const jet::RealIndexDef& real = def.RealIndexOf(index);
      const Json& want = table["indexes"][i];
      SCOPED_TRACE(index.name);
      EXPECT_EQ(index.name, want["name"].get<std::string>());
      std::vector<std::string> columns;
      for (const jet::IndexColumn& ic : real.columns) {
        columns.push_back(def.columns[ic.position].name + (ic.ascending ? "" : " DESC"));
      }
      EXPECT_EQ(columns, want["columns"].get<std::vector<std::string>>());
      EXPECT_EQ(real.unique(), want["unique"].get<bool>());
      EXPECT_EQ(index.isPrimaryKey(), want["primaryKey"].get<bool>());
      EXPECT_EQ(index.isForeignKey(), want["foreignKey"].get<bool>());
      EXPECT_EQ(real.ignoreNulls(), want["ignoreNulls"].get<bool>());
      EXPECT_EQ(real.required(), want["required"].get<bool>());
    }
  }
}

TEST_P(FixtureTest, RowsThroughApiMatchDump) {
  for (const Json& table : (*dump_)["tables"]) {
    SCOPED_TRACE(table["name"].get<std::string>());
    const jet::TableDef& def = database_->Table(table["name"].get<std::string>());
    jet::RowCursor cursor = database_->Scan(def);
    size_t row = 0;
    for (const Json& want : table["rows"]) {
      ASSERT_TRUE(cursor.Next()) << "missing row " << row;
      for (const jet::ColumnDef& c : def.columns) {
        std::string difference = jet_test::CompareValue(c, cursor.Get(c), want[c.position]);
        EXPECT_EQ(difference, "") << "row " << row << " column " << c.name;
      }
      ++row;
    }
    EXPECT_FALSE(cursor.Next()) << "more rows than the dump";
  }
}

TEST_P(FixtureTest, RowsThroughVirtualTablesMatchDump) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  jet::AttachVirtualTables(db.get(), *database_);

  for (const Json& table : (*dump_)["tables"]) {
    std::string name = table["name"];
    SCOPED_TRACE(name);
    const jet::TableDef& def = database_->Table(name);
    std::string sql = "SELECT * FROM \"" + name + "\"";
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db.get());
    ASSERT_EQ(sqlite3_column_count(statement), static_cast<int>(def.columns.size()));
    for (const jet::ColumnDef& c : def.columns) {
      int i = c.position;
      EXPECT_STREQ(sqlite3_column_name(statement, i), c.name.c_str());
      std::string declared = jet::SqlColumnType(c);
      EXPECT_EQ(declared.substr(0, declared.find(" COLLATE")),
                sqlite3_column_decltype(statement, i));
    }
    size_t row = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      ASSERT_LT(row, table["rows"].size()) << "more rows than the dump";
      for (const jet::ColumnDef& c : def.columns) {
        std::string difference =
            jet_test::CompareSqlValue(c, statement, c.position, table["rows"][row][c.position]);
        EXPECT_EQ(difference, "") << "row " << row << " column " << c.name;
      }
      ++row;
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db.get());
    EXPECT_EQ(row, table["rows"].size());
    sqlite3_finalize(statement);
  }
}

// Decoded rows encode back into rows that decode to the same values, so the codec a writer
// will use agrees with the reader on every value in the fixtures.
class MemoryLongValues : public jet::LongValueStore {
 public:
  std::array<uint8_t, 12> Store(jet::Bytes value) override {
    std::array<uint8_t, 12> ref{};
    jet::PutLe32(ref.data(), jet::kLongValueSingleRow | static_cast<uint32_t>(value.size()));
    jet::PutLe32(ref.data() + 4, static_cast<uint32_t>(stored_.size() << 8));
    stored_.emplace_back(value.begin(), value.end());
    return ref;
  }
  const std::vector<uint8_t>& At(jet::Bytes ref) const {
    return stored_.at(jet::Le32(ref.data() + 4) >> 8);
  }

 private:
  std::vector<std::vector<uint8_t>> stored_;
};

TEST_P(FixtureTest, RowsSurviveEncodeAndDecode) {
  for (const std::string& name : database_->UserTableNames()) {
    SCOPED_TRACE(name);
    const jet::TableDef& def = database_->Table(name);
    jet::RowCursor cursor = database_->Scan(def);
    jet::LongValueReader longValues(database_->file());
    while (cursor.Next()) {
      std::vector<jet::Value> values = cursor.GetAll();
      MemoryLongValues store;
      std::vector<uint8_t> encoded = jet::EncodeRow(def, values, &store);
      jet::RowView view(encoded, def);
      for (const jet::ColumnDef& c : def.columns) {
        jet::Value back;
        if (c.isLongValue() && !view.IsNull(c) &&
            !(jet::Le32(view.Raw(c).data()) & jet::kLongValueInline)) {
          const std::vector<uint8_t>& bytes = store.At(view.Raw(c));
          back = c.type == jet::ColumnType::Ole ? jet::Value(jet::Binary(bytes))
                                                : jet::Value(jet::DecodeJetText(bytes));
        } else {
          back = jet::DecodeColumn(c, view, longValues);
        }
        EXPECT_EQ(back, values[c.position])
            << "row " << cursor.rowId().Packed() << " column " << c.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& param) {
                           std::string name = param.param.mdb;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
