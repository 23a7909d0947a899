#include <gtest/gtest.h>

#include "app/errors.h"
#include "data/jet_sql.h"

namespace {

using Kind = data::TranslatedStatement::Kind;

struct SqlCase {
  const char* jet;
  const char* sqlite;
};

class JetSql : public ::testing::TestWithParam<SqlCase> {};

TEST_P(JetSql, TranslatesToSqlite) {
  const data::TranslatedStatement statement = data::TranslateJetSql(GetParam().jet);
  ASSERT_EQ(statement.kind, Kind::Sql);
  EXPECT_EQ(statement.sql, GetParam().sqlite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetSql,
    ::testing::Values(
        SqlCase{"DELETE * FROM [Vouchers_2020_2021] where V_Id=3",
                "DELETE  FROM \"Vouchers_2020_2021\" where V_Id=3"},
        SqlCase{"Delete from REFERENCE_2020_2021 where R_VoucherId<0",
                "Delete from REFERENCE_2020_2021 where R_VoucherId<0"},
        SqlCase{"Select * from REFERENCE_2019_2020 where R_AccId=5 and R_Cleared=False",
                "Select * from REFERENCE_2019_2020 where R_AccId=5 and R_Cleared=0"},
        SqlCase{"Update [ITEMS_2020_2021] set IM_OpeningBal=0, IM_ClosingBal=0",
                "Update \"ITEMS_2020_2021\" set IM_OpeningBal=0, IM_ClosingBal=0"},
        // Text compared with a text or a parameter, and plain ORDER BY columns, name Jet's
        // collation; numbers are left alone (a collation does not touch them anyway).
        SqlCase{"select * from t where a = \"x'y\" and b='it''s' and c = true",
                "select * from t where a = 'x''y' COLLATE JETGENERAL and b='it''s' COLLATE "
                "JETGENERAL and c = 1"},
        SqlCase{"Update t set V_Extra5='-3' where V_Id=12",
                "Update t set V_Extra5='-3' COLLATE JETGENERAL where V_Id=12"},
        SqlCase{"Select * from [ACC_MASTER_2020_2021] where AM_AccName=? order by AM_AccName",
                "Select * from \"ACC_MASTER_2020_2021\" where AM_AccName=? COLLATE JETGENERAL "
                "order by AM_AccName COLLATE JETGENERAL"},
        SqlCase{"Select * from t order by a desc, [b], c + 1",
                "Select * from t order by a COLLATE JETGENERAL desc, \"b\" COLLATE JETGENERAL, c "
                "+ 1"},
        SqlCase{"select * from [odd \"name]] x", "select * from \"odd \"\"name\"] x"}),
    [](const auto& testInfo) { return "case" + std::to_string(testInfo.index); });

TEST(JetSql, CatalogStatementsGoToTheEngine) {
  auto copy =
      data::TranslateJetSql("SELECT * INTO [Acc_Master_2020_2021] FROM [Acc_Master_2019_2020]");
  EXPECT_EQ(copy.kind, Kind::CopyTable);
  EXPECT_EQ(copy.table, "Acc_Master_2020_2021");
  EXPECT_EQ(copy.sourceTable, "Acc_Master_2019_2020");
  auto drop = data::TranslateJetSql("DROP Table [Acc_Master_2019_2020]");
  EXPECT_EQ(drop.kind, Kind::DropTable);
  EXPECT_EQ(drop.table, "Acc_Master_2019_2020");
  // Every row of a table, with or without the star, bracketed or not, with a closing semicolon.
  for (const char* deleteAll :
       {"DELETE * FROM [Vouchers_2020_2021]", "Delete from Vouchers_2020_2021",
        "delete  *  from [Vouchers_2020_2021];"}) {
    auto statement = data::TranslateJetSql(deleteAll);
    EXPECT_EQ(statement.kind, Kind::DeleteAllRows) << deleteAll;
    EXPECT_EQ(statement.table, "Vouchers_2020_2021") << deleteAll;
  }
  EXPECT_EQ(data::TranslateJetSql("Delete from Vouchers_2020_2021 where V_Id<0").kind, Kind::Sql);
  EXPECT_EQ(data::TranslateJetSql("Delete from Vouchers_2020_2021 as v").kind, Kind::Sql);
}

TEST(JetSql, RefusesWhatItCannotRead) {
  for (const char* bad : {"select * from t where a = 'open", "select * from [open",
                          "SELECT a INTO t FROM s", "DROP TABLE", ""}) {
    try {
      data::TranslateJetSql(bad);
      ADD_FAILURE() << bad;
    } catch (const app::RuntimeError& error) {
      EXPECT_EQ(error.number(), app::err::kDbSyntax) << bad;
    }
  }
}

}  // namespace
