// The field rules Access applies on writes (defaults, Required, AllowZeroLength, validation rules)
// and the relationships it enforces, on tables our own writer makes and gives Access's property
// blobs and MSysRelationships rows; the blob format itself on a file Access made.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/field_rules.h"
#include "data/jet/new_table.h"
#include "data/jet/properties.h"
#include "data/jet/relationships.h"
#include "data/jet/vtab.h"
#include "platform/os.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::ColumnType;
using jet::Database;
using jet::Error;
using jet::RowId;
using jet::RuleError;
using jet::TableDef;
using jet::Value;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

TEST(TableProperties, AccessBlobReadsAndEncodesToItsOwnBytes) {
  auto db = Database::Open(FixturePath("testUnicodeCompV2003.mdb"), "");
  const TableDef& table = db->Table("Table");
  std::vector<uint8_t> blob;
  for (auto& [page, bytes] : jet::ReadAllTablePropertyBlobs(*db)) {
    if (page == table.tdefPage) blob = bytes;
  }
  ASSERT_FALSE(blob.empty());
  jet::TableProperties properties = jet::ParseTableProperties(blob, table.name);
  const jet::PropertyList* text = properties.Column("unicode");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Find("AllowZeroLength")->Flag(), true);
  EXPECT_EQ(text->Find("Required")->Flag(), false);
  EXPECT_EQ(text->Find("DisplayControl")->value, (std::vector<uint8_t>{0x6D, 0x00}));
  EXPECT_NE(properties.table.Find("GUID"), nullptr);
  EXPECT_EQ(jet::EncodeTableProperties(properties), blob);
  EXPECT_THROW(jet::ParseTableProperties({'M', 'R', '2', 0, 9, 0, 0, 0}, "T"), Error);
}

// One Text column "T", one Long "N" and one Date "D", for expressions over a row.
TableDef ExpressionTable() {
  TableDef def;
  def.name = "T";
  auto add = [&](const char* name, ColumnType type) {
    jet::ColumnDef column;
    column.name = name;
    column.type = type;
    column.number = column.position = static_cast<uint16_t>(def.columns.size());
    column.length = type == ColumnType::Text ? 100 : 4;
    def.columns.push_back(column);
  };
  add("T", ColumnType::Text);
  add("N", ColumnType::Long);
  add("D", ColumnType::DateTime);
  return def;
}

TEST(RuleExpression, EvaluatesTheSimpleFormsAsAccessDoes) {
  const TableDef def = ExpressionTable();
  struct Case {
    const char* rule;
    const char* self;  // the field the rule belongs to, or "" for a table's rule
    Value text, number;
    bool passes;
  };
  const Case cases[] = {
      {">0", "N", jet::Null{}, int32_t{5}, true},
      {">0", "N", jet::Null{}, int32_t{0}, false},
      {">0", "N", jet::Null{}, jet::Null{}, true},  // Null passes a rule that is not False
      {"Between 1 And 10", "N", jet::Null{}, int32_t{10}, true},
      {"Not Between 1 And 10", "N", jet::Null{}, int32_t{11}, true},
      {"In (1, 2, 3)", "N", jet::Null{}, int32_t{4}, false},
      {"Is Not Null", "N", jet::Null{}, jet::Null{}, false},
      {"<>0 Or Is Null", "N", jet::Null{}, jet::Null{}, true},
      {"Like \"A*\"", "T", std::string("apple"), jet::Null{}, true},
      {"Not Like '[0-9]*'", "T", std::string("7up"), jet::Null{}, false},
      {"Like \"##-?\"", "T", std::string("12-x"), jet::Null{}, true},
      {"=\"ABC\"", "T", std::string("abc"), jet::Null{}, true},  // text compares case-free
      {"[N] * 2 < 100 And [T] <> \"\"", "", std::string("x"), int32_t{49}, true},
      {"[N] * 2 < 100 And [T] <> \"\"", "", std::string("x"), int32_t{50}, false},
      {"[T] In ('N', 'S') Or [T] Is Null", "", std::string("W"), jet::Null{}, false},
      {"Not ([N] >= 3)", "", jet::Null{}, int32_t{2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const jet::ColumnDef* self = *c.self ? def.FindColumn(c.self) : nullptr;
    jet::RuleExpression rule = jet::RuleExpression::Parse(c.rule, def, self);
    EXPECT_EQ(rule.Passes({c.text, c.number, jet::Null{}}), c.passes);
  }
  jet::RuleExpression date =
      jet::RuleExpression::Parse(">=#2020-04-01# And <Date()", def, def.FindColumn("D"));
  EXPECT_TRUE(date.Passes({jet::Null{}, jet::Null{}, jet::DateTime{43922.5}}));   // 2020-04-01
  EXPECT_FALSE(date.Passes({jet::Null{}, jet::Null{}, jet::DateTime{43921.0}}));  // a day before
  for (const char* unsupported : {"IsDate([T])", "[Other] > 1", "> 1 +", "Len([T]) < 5"}) {
    SCOPED_TRACE(unsupported);
    EXPECT_THROW(jet::RuleExpression::Parse(unsupported, def, def.FindColumn("N")), Error);
  }
}

// Customers 1-n Orders (enforced, no cascade), Orders 1-n Lines (cascading updates and deletes),
// with Access's field properties on them, in a file our writer made from a Jet-made empty one.
class FieldRules : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Database::Open(file_.path(), "", jet::OpenMode::kJournal);
    using jet::NewColumn;
    db_->CreateTable(
        {"Customers",
         {NewColumn{"CustID", ColumnType::Long, 0, 18, 0, true},
          NewColumn{"Name", ColumnType::Text, 50}, NewColumn{"Region", ColumnType::Text, 10}},
         {{"PrimaryKey", {{"CustID"}}, true, true}}});
    db_->CreateTable(
        {"Orders",
         {NewColumn{"OrderID", ColumnType::Long, 0, 18, 0, true},
          NewColumn{"CustID", ColumnType::Long}, NewColumn{"Freight", ColumnType::Currency},
          NewColumn{"Qty", ColumnType::Integer}, NewColumn{"Ordered", ColumnType::DateTime},
          NewColumn{"Note", ColumnType::Text, 20}},
         {{"PrimaryKey", {{"OrderID"}}, true, true}, {"CustID", {{"CustID"}}}}});
    db_->CreateTable(
        {"Lines",
         {NewColumn{"LineID", ColumnType::Long, 0, 18, 0, true},
          NewColumn{"OrderID", ColumnType::Long}, NewColumn{"Amount", ColumnType::Double}},
         {{"PrimaryKey", {{"LineID"}}, true, true}}});

    jet::TableProperties customers;
    customers.ColumnForWriting("Name").Set(jet::Property::OfFlag("Required", true));
    customers.table.Set(
        jet::Property::OfText("ValidationRule", "[Region] In ('N','S') Or [Region] Is Null"));
    jet::WriteTableProperties(*db_, db_->Table("Customers"), customers);
    jet::TableProperties orders;
    orders.ColumnForWriting("Freight").Set(jet::Property::OfText("DefaultValue", "0"));
    jet::PropertyList& qty = orders.ColumnForWriting("Qty");
    qty.Set(jet::Property::OfText("DefaultValue", "=1"));
    qty.Set(jet::Property::OfText("ValidationRule", ">0"));
    qty.Set(jet::Property::OfText("ValidationText", "Quantity must be positive"));
    orders.ColumnForWriting("Ordered").Set(jet::Property::OfText("DefaultValue", "Date()"));
    orders.ColumnForWriting("Note").Set(jet::Property::OfFlag("AllowZeroLength", false));
    jet::WriteTableProperties(*db_, db_->Table("Orders"), orders);

    jet::AddRelationship(*db_,
                         {"CustomersOrders", "Orders", {"CustID"}, "Customers", {"CustID"}, 0});
    jet::AddRelationship(*db_, {"OrdersLines",
                                "Lines",
                                {"OrderID"},
                                "Orders",
                                {"OrderID"},
                                jet::kRelationUpdateCascade | jet::kRelationDeleteCascade});
    Reopen();  // the rules are read when the database first needs them
    ada_ = Insert("Customers", {{"Name", std::string("Ada")}, {"Region", std::string("N")}});
    order_ = Insert("Orders", {{"CustID", int32_t{1}}});
    Insert("Lines", {{"OrderID", int32_t{1}}, {"Amount", 2.5}});
    Insert("Lines", {{"OrderID", int32_t{1}}, {"Amount", 4.0}});
  }

  void TearDown() override {
    db_.reset();
    fixtures::ExpectSoundJetFile(file_.path());
  }

  // After properties or relationships were written: a connection reads them afresh.
  void Reopen() {
    db_.reset();
    db_ = Database::Open(file_.path(), "", jet::OpenMode::kJournal);
  }

  const TableDef& T(const char* name) { return db_->Table(name); }

  // The write path every statement takes: the Database applies the rules, then writes.
  RowId Insert(const char* table, const std::vector<std::pair<const char*, Value>>& set) {
    const TableDef& def = T(table);
    std::vector<Value> values(def.columns.size(), jet::Null{});
    for (const auto& [name, value] : set)
      values[def.FindColumn(name)->position] = value;
    return db_->InsertRow(def, values);
  }
  void Update(const char* table, RowId row, const char* column, Value value) {
    const TableDef& def = T(table);
    std::vector<std::optional<Value>> changes(def.columns.size());
    changes[def.FindColumn(column)->position] = value;
    db_->UpdateRow(def, row, changes);
  }
  void Delete(const char* table, RowId row) { db_->DeleteRow(T(table), row); }
  std::vector<Value> Column(const char* table, const char* column) {
    std::vector<Value> values;
    for (jet::RowCursor rows = db_->Scan(T(table)); rows.Next();) {
      values.push_back(rows.Get(*T(table).FindColumn(column)));
    }
    return values;
  }
  Value Get(const char* table, RowId row, const char* column) {
    std::optional<jet::RowCursor> cursor = db_->ReadRow(T(table), row);
    EXPECT_TRUE(cursor);
    return cursor->Get(*T(table).FindColumn(column));
  }

  TempFile file_{ReadFileBytes(FixturePath("adox_jet4.mdb"))};
  std::unique_ptr<Database> db_;
  RowId ada_, order_;
};

TEST_F(FieldRules, DefaultsFillWhatAnInsertLeavesNull) {
  EXPECT_EQ(Get("Orders", order_, "Freight"), Value(jet::Currency{0}));
  EXPECT_EQ(Get("Orders", order_, "Qty"), Value(int16_t{1}));
  const std::tm now = platform::LocalTime(std::time(nullptr));
  const double today = std::get<jet::DateTime>(Get("Orders", order_, "Ordered")).days;
  EXPECT_EQ(today, std::floor(today));
  EXPECT_EQ(jet::DateTime{today}.ToIsoString().substr(8, 2),
            (now.tm_mday < 10 ? "0" : "") + std::to_string(now.tm_mday));
  // A value the statement gives is kept.
  RowId given = Insert("Orders", {{"CustID", int32_t{1}}, {"Qty", int16_t{7}}});
  EXPECT_EQ(Get("Orders", given, "Qty"), Value(int16_t{7}));
}

TEST_F(FieldRules, RefusedWritesCarryAccessNumbersAndTextsAndChangeNothing) {
  struct Case {
    std::function<void()> write;
    int number;
    std::string message;
  };
  const Case cases[] = {
      {[&] {
         Insert("Customers", {{"Region", std::string("S")}});
       },
       3314,
       "The field 'Customers.Name' cannot contain a Null value because the Required property "
       "for this field is set to True. Enter a value in this field."},
      {[&] { Update("Customers", ada_, "Name", jet::Null{}); }, 3314,
       "The field 'Customers.Name' cannot contain a Null value because the Required property "
       "for this field is set to True. Enter a value in this field."},
      {[&] {
         Insert("Orders", {{"CustID", int32_t{1}}, {"Note", std::string()}});
       },
       3315, "Field 'Orders.Note' cannot be a zero-length string."},
      {[&] { Update("Orders", order_, "Qty", int16_t{0}); }, 3316, "Quantity must be positive"},
      {[&] {
         Insert("Customers", {{"Name", std::string("Bo")}, {"Region", std::string("W")}});
       },
       3317,
       "One or more values are prohibited by the validation rule '[Region] In ('N','S') Or "
       "[Region] Is Null' set for 'Customers'. Enter a value that the expression for this field "
       "can accept."},
      {[&] {
         Insert("Orders", {{"CustID", int32_t{99}}});
       },
       3201,
       "You cannot add or change a record because a related record is required in table "
       "'Customers'."},
      {[&] { Update("Orders", order_, "CustID", int32_t{99}); }, 3201,
       "You cannot add or change a record because a related record is required in table "
       "'Customers'."},
      {[&] { Delete("Customers", ada_); }, 3200,
       "The record cannot be deleted or changed because table 'Orders' includes related "
       "records."},
      {[&] { Update("Customers", ada_, "CustID", int32_t{5}); }, 3200,
       "The record cannot be deleted or changed because table 'Orders' includes related "
       "records."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.write();
      ADD_FAILURE() << "accepted";
    } catch (const RuleError& e) {
      EXPECT_EQ(e.jetNumber(), c.number);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(Column("Customers", "Name"), std::vector<Value>{std::string("Ada")});
  EXPECT_EQ(Column("Orders", "Qty"), std::vector<Value>{int16_t{1}});
  EXPECT_EQ(Column("Orders", "CustID"), std::vector<Value>{int32_t{1}});
}

TEST_F(FieldRules, CascadesFollowTheParentsKeyAndDelete) {
  // A Null foreign key refers to nothing and needs no parent.
  Insert("Orders", {{"CustID", jet::Null{}}});
  Update("Orders", order_, "OrderID", int32_t{40});
  EXPECT_EQ(Column("Lines", "OrderID"), (std::vector<Value>{int32_t{40}, int32_t{40}}));
  Delete("Orders", order_);
  EXPECT_TRUE(Column("Lines", "OrderID").empty());
  Delete("Customers", ada_);  // its last order is gone
  EXPECT_TRUE(Column("Customers", "CustID").empty());
}

TEST_F(FieldRules, AutonumberNeverReusesAnIdThatChildrenPointTo) {
  // An order of customer 7, which the counter has not reached: written while the relationship
  // was not there (it was added to rows already in the table), as a compact's reset leaves it.
  const TableDef& relationships = T("MSysRelationships");
  std::vector<RowId> rows;
  for (jet::RowCursor cursor = db_->Scan(relationships); cursor.Next();) {
    if (cursor.Get(*relationships.FindColumn("szRelationship")) ==
        Value(std::string("CustomersOrders"))) {
      rows.push_back(cursor.rowId());
    }
  }
  for (RowId row : rows)
    db_->DeleteRow(relationships, row);
  db_->InsertRow(T("Orders"),
                 {jet::Null{}, int32_t{7}, jet::Currency{0}, int16_t{1}, jet::Null{}, jet::Null{}});
  jet::AddRelationship(*db_, {"CustomersOrders", "Orders", {"CustID"}, "Customers", {"CustID"}, 0});
  Reopen();
  RowId next = Insert("Customers", {{"Name", std::string("Cy")}});
  EXPECT_EQ(Get("Customers", next, "CustID"), Value(int32_t{8}));
}

TEST_F(FieldRules, ARuleTheEngineCannotEvaluateRefusesTheWriteNamingIt) {
  jet::TableProperties lines;
  lines.ColumnForWriting("Amount").Set(
      jet::Property::OfText("ValidationRule", "IsNumeric([Amount])"));
  jet::WriteTableProperties(*db_, T("Lines"), lines);
  Reopen();
  try {
    Insert("Lines", {{"OrderID", int32_t{1}}, {"Amount", 1.0}});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::NotSupported);
    EXPECT_NE(std::string(e.what()).find("'IsNumeric([Amount])' of field 'Amount'"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Column("Lines", "Amount").size(), 2u);
  Delete("Orders", order_);  // deletes check no validation rule
  EXPECT_TRUE(Column("Lines", "Amount").empty());
}

// The same rules through SQL on the virtual tables, as every command writes: a default fills the
// column an INSERT leaves out, a broken rule and an orphaning delete are refused with Access's
// texts, a key update cascades.
TEST_F(FieldRules, StatementsThroughTheVirtualTablesApplyTheRules) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> sql(raw, sqlite3_close);
  jet::AttachVirtualTables(sql.get(), *db_);
  auto run = [&](const char* statement) {
    return sqlite3_exec(sql.get(), statement, nullptr, nullptr, nullptr) == SQLITE_OK
               ? std::string()
               : std::string(sqlite3_errmsg(sql.get()));
  };
  EXPECT_EQ(run("INSERT INTO Orders (CustID) VALUES (1)"), "");
  EXPECT_EQ(Column("Orders", "Freight"), (std::vector<Value>{jet::Currency{0}, jet::Currency{0}}));
  EXPECT_NE(run("INSERT INTO Orders (CustID, Qty) VALUES (1, 0)").find("Quantity must be positive"),
            std::string::npos);
  EXPECT_NE(run("DELETE FROM Customers")
                .find("The record cannot be deleted or changed because table 'Orders' includes "
                      "related records."),
            std::string::npos);
  EXPECT_EQ(run("UPDATE Orders SET OrderID = 50 WHERE OrderID = 1"), "");
  EXPECT_EQ(Column("Lines", "OrderID"), (std::vector<Value>{int32_t{50}, int32_t{50}}));
  EXPECT_EQ(Column("Customers", "Name"), std::vector<Value>{std::string("Ada")});
}

}  // namespace
