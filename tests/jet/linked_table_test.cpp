// Linked tables: catalog rows for tables whose rows live in another database. They are listed
// with what they link to (passwords in connect strings never shown), refused clearly when read,
// and their names stay taken; jet-dump shows them. No test file has one, so each test links
// tables into a copy of company.mdb with the engine's own writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "jet_test_support.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/fixtures/jet_linked_table.h"

namespace {

using Kind = jet::Error::Kind;

const fixtures::LinkedTableRow kLinkedJet{"Remote_Ledger", 6, "C:\\data\\other.mdb", ";", "Ledger"};
const fixtures::LinkedTableRow kLinkedJetWithPassword{"Stock", 6, "C:\\data\\stock.mdb",
                                                      "MS Access;PWD=hush-7;", "Stock"};
const fixtures::LinkedTableRow kLinkedOdbc{
    "Sales", 4, "", "ODBC;DSN=Sales;UID=ledger;PWD={s3c;ret};DATABASE=Sales", "dbo.Sales"};
const char* const kSecrets[] = {"hush-7", "s3c", "ret}"};

// company.mdb with the three linked tables above.
class LinkedTables : public ::testing::Test {
 protected:
  LinkedTables() : file_(jet_test::ReadFileBytes(jet_test::FixturePath("company.mdb"))) {
    for (const fixtures::LinkedTableRow& row : {kLinkedJet, kLinkedJetWithPassword, kLinkedOdbc})
      fixtures::AddLinkedTable(file_.path(), "", row);
  }
  jet_test::TempFile file_;
};

jet::Error ErrorFrom(const std::function<void()>& action) {
  try {
    action();
  } catch (const jet::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error thrown";
  return jet::Error(Kind::Io, "none");
}

TEST_F(LinkedTables, AreListedWithWhatTheyLinkToAndNoPassword) {
  auto db = jet::Database::Open(file_.path(), "");
  const std::vector<jet::LinkedTable>& linked = db->catalog().LinkedTables();
  ASSERT_EQ(linked.size(), 3u);
  EXPECT_EQ(linked[0].name, "Remote_Ledger");
  EXPECT_FALSE(linked[0].isOdbc());
  EXPECT_EQ(linked[0].source(), "C:\\data\\other.mdb");
  EXPECT_EQ(linked[0].connect, ";");
  EXPECT_EQ(linked[0].foreignName, "Ledger");
  EXPECT_EQ(linked[1].source(), "C:\\data\\stock.mdb");
  EXPECT_EQ(linked[1].connect, "MS Access;");
  EXPECT_TRUE(linked[2].isOdbc());
  EXPECT_EQ(linked[2].source(), "ODBC;DSN=Sales;UID=ledger;DATABASE=Sales");
  EXPECT_EQ(linked[2].foreignName, "dbo.Sales");
  EXPECT_EQ(db->catalog().FindLinkedTable("remote_LEDGER"), &linked[0]);
  EXPECT_EQ(db->catalog().FindLinkedTable("ACC_MASTER_2019_2020"), nullptr);

  // They are nobody's local table: the users' tables are those of the file before.
  auto original = jet::Database::Open(jet_test::FixturePath("company.mdb"), "");
  EXPECT_EQ(db->UserTableNames(), original->UserTableNames());
  EXPECT_EQ(db->catalog().Tables(false).size(), original->catalog().Tables(false).size());
}

TEST_F(LinkedTables, ReadingOneFailsNamingWhatItLinksTo) {
  auto db = jet::Database::Open(file_.path(), "");
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"remote_ledger",
       "table 'Remote_Ledger' is linked to table 'Ledger' of 'C:\\data\\other.mdb'; linked "
       "tables cannot be read"},
      {"Stock", "table 'Stock' is linked to 'C:\\data\\stock.mdb'; linked tables cannot be read"},
      {"SALES",
       "table 'Sales' is linked to table 'dbo.Sales' of the ODBC data source "
       "'ODBC;DSN=Sales;UID=ledger;DATABASE=Sales'; linked tables cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const jet::Error& e :
         {ErrorFrom([&] { db->Table(c.name); }), ErrorFrom([&] { db->FindTable(c.name); })}) {
      EXPECT_EQ(e.kind(), Kind::NotSupported);
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
  EXPECT_EQ(db->FindTable("Remote_Ledger_2"), nullptr);
  EXPECT_EQ(ErrorFrom([&] { db->Table("Remote_Ledger_2"); }).kind(), Kind::NoSuchTable);
}

TEST_F(LinkedTables, TheirNamesAreTakenAndTheFileStaysSound) {
  {
    auto db = jet::Database::Open(file_.path(), "", jet::OpenMode::kJournal);
    EXPECT_EQ(ErrorFrom([&] { db->CheckNewTableName("REMOTE_ledger"); }).kind(), Kind::TableExists);
    // The catalog row goes through the writer with the rest: a table copied after it is found.
    db->CopyTable(db->Table("ITEMS_2019_2020"), "ITEMS_COPY");
  }
  auto db = jet::Database::Open(file_.path(), "");
  EXPECT_EQ(db->catalog().LinkedTables().size(), 3u);
  EXPECT_EQ(db->Table("ITEMS_COPY").rowCount, db->Table("ITEMS_2019_2020").rowCount);
  fixtures::ExpectSoundJetFile(file_.path());
}

TEST(ConnectStrings, LosePasswordsOnly) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"", ""},
      {";", ";"},
      {";PWD=secret", ""},
      {"MS Access;PWD=secret;", "MS Access;"},
      {"ODBC;DSN=x;UID=u;PWD=secret;APP=y", "ODBC;DSN=x;UID=u;APP=y"},
      {"ODBC;DSN=x;pwd = {se;c}}ret};UID=u", "ODBC;DSN=x;UID=u"},
      {"ODBC;DRIVER={SQL Server;v2};Password=secret", "ODBC;DRIVER={SQL Server;v2}"},
      {"Excel 8.0;HDR=YES;Jet OLEDB:Database Password=secret", "Excel 8.0;HDR=YES"},
      {"dBase IV;", "dBase IV;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jet::ConnectWithoutPasswords(c.stored), c.shown) << c.stored;
  }
}

TEST_F(LinkedTables, JetDumpListsThemAndRefusesToReadOne) {
  ASSERT_TRUE(std::filesystem::exists(JET_DUMP_PROGRAM));
  fixtures::ProgramOutput listing =
      fixtures::RunProgram({JET_DUMP_PROGRAM, "--rows", "0", file_.path()});
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("TABLE ACC_MASTER_2019_2020"), std::string::npos);
  for (const char* line :
       {"LINKED TABLE Remote_Ledger  ('C:\\data\\other.mdb', table 'Ledger' there)\n",
        "LINKED TABLE Stock  ('C:\\data\\stock.mdb', table 'Stock' there, connect 'MS "
        "Access;')\n",
        "LINKED TABLE Sales  (ODBC 'ODBC;DSN=Sales;UID=ledger;DATABASE=Sales', table "
        "'dbo.Sales' there)\n"}) {
    EXPECT_NE(listing.out.find(line), std::string::npos) << line << "\n" << listing.out;
  }

  const std::string refusal =
      "jet-dump: not supported: table 'Remote_Ledger' is linked to table 'Ledger' of "
      "'C:\\data\\other.mdb'; linked tables cannot be read\n";
  fixtures::ProgramOutput table =
      fixtures::RunProgram({JET_DUMP_PROGRAM, "--table", "Remote_Ledger", file_.path()});
  EXPECT_EQ(table.status, 1);
  EXPECT_EQ(table.err, refusal);
  fixtures::ProgramOutput sql = fixtures::RunProgram(
      {JET_DUMP_PROGRAM, "--sql", "SELECT * FROM main.remote_ledger", file_.path()});
  EXPECT_EQ(sql.status, 1);
  EXPECT_EQ(sql.err, refusal);
  fixtures::ProgramOutput missing =
      fixtures::RunProgram({JET_DUMP_PROGRAM, "--sql", "SELECT * FROM Nowhere", file_.path()});
  EXPECT_EQ(missing.err, "jet-dump: no such table: Nowhere\n");

  fixtures::ProgramOutput odbc =
      fixtures::RunProgram({JET_DUMP_PROGRAM, "--table", "Sales", file_.path()});
  for (const fixtures::ProgramOutput* output : {&listing, &table, &sql, &odbc}) {
    for (const char* secret : kSecrets) {
      EXPECT_EQ((output->out + output->err).find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
