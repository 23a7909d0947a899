#include <gtest/gtest.h>

#include "app/errors.h"
#include "app/int16.h"
#include "data/company_paths.h"

namespace {

TEST(CompanyPaths, DataFolderIsAPlainPrefix) {
  EXPECT_EQ(data::CompanyDatabasePath("/srv/Data/", "ABC", 2019, 2020),
            "/srv/Data/ABC/ABC_2019_2020.mdb");
  EXPECT_EQ(data::CompanyDatabasePath("/srv/Data/", "ABC", 2020, 2021),
            "/srv/Data/ABC/ABC_2020_2021.mdb");
  // Without its trailing separator the data folder runs into the company code.
  EXPECT_EQ(data::CompanyDatabasePath("/srv/Data", "ABC", 2019, 2020),
            "/srv/DataABC/ABC_2019_2020.mdb");
  // No company chosen yet.
  EXPECT_EQ(data::CompanyDatabasePath("/srv/Data/", "", 2019, 2020), "/srv/Data//_2019_2020.mdb");
}

TEST(CompanyPaths, YearNames) {
  EXPECT_EQ(data::YearSuffix(2019, 2020), "_2019_2020");
  EXPECT_EQ(data::YearText(2019, 2020), "2019_2020");
  EXPECT_EQ(data::YearTable("ACC_MASTER", 2020, 2021), "ACC_MASTER_2020_2021");
}

TEST(ConnectionText, BuiltExactlyAndParsedBack) {
  const std::string text = data::CompanyConnectionText("/d/ABC/ABC_2019_2020.mdb", "p;w=d!");
  EXPECT_EQ(text,
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/ABC/ABC_2019_2020.mdb;Jet "
            "OLEDB:Database Password=p;w=d!");
  const data::ConnectionTextParts parts = data::ParseConnectionText(text);
  EXPECT_EQ(parts.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(parts.dataSource, "/d/ABC/ABC_2019_2020.mdb");
  EXPECT_EQ(parts.password, "p;w=d!");  // the password runs to the end of the text
}

}  // namespace
