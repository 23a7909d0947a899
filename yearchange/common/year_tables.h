// The year tables of a company database: the tables named with a year, with the stem and the base
// name that the year change compares.
#pragma once

#include <string>
#include <vector>

#include "data/connection.h"
#include "yearchange/common/company_years.h"

namespace yearchange {

// A table named with a year: "Acc_Master_2019_2020" has the stem "Acc_Master" (its case kept)
// and the base name "ACC_MASTER" (in upper case, for comparing).
struct YearTableName {
  std::string name;
  std::string stem;
  std::string baseName;
};

// The tables of the connection's database named with the year: more than ten characters, the last
// nine of them the year's text. The tenth character from the end (the underscore in every
// properly named table) is dropped from the stem whatever it is. Characters, not bytes, are
// counted: names are UTF-8. The catalog is read once, so that tables made afterwards are not
// visited; catalog order.
std::vector<YearTableName> ListYearTables(data::Connection& connection, YearPair year);

}  // namespace yearchange
