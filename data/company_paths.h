// Where a company's year database lies and how its year tables are named. Years are 16-bit; the
// next year is formed with a checked + 1.
#pragma once

#include <cstdint>
#include <string>

namespace data {

// "_2019_2020" for the pair 2019, 2020.
std::string YearSuffix(int16_t year1, int16_t year2);
// "2019_2020": the year text that table names end in.
std::string YearText(int16_t year1, int16_t year2);
// A year table's name: base name + year suffix ("ACC_MASTER_2019_2020").
std::string YearTable(const std::string& baseName, int16_t year1, int16_t year2);

// The company database of a year pair: data folder + code (a plain prefix, no separator added),
// the platform's separator, code + year suffix + ".mdb".
std::string CompanyDatabasePath(const std::string& dataFolder, const std::string& companyCode,
                                int16_t year1, int16_t year2);

// The lock file the accounting product keeps beside a database it has open ("X.mdb" -> "X.ldb").
std::string ProductLockFilePath(const std::string& databasePath);

}  // namespace data
