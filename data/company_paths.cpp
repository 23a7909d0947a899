// Company year files and names (see company_paths.h): the year suffix and year tables, and the
// path of a year's database.
#include "data/company_paths.h"

#include "data/jet/page_file.h"
#include "platform/os.h"

namespace data {

std::string YearText(int16_t year1, int16_t year2) {
  return std::to_string(year1) + "_" + std::to_string(year2);
}

std::string YearSuffix(int16_t year1, int16_t year2) {
  return "_" + YearText(year1, year2);
}

std::string YearTable(const std::string& baseName, int16_t year1, int16_t year2) {
  return baseName + YearSuffix(year1, year2);
}

std::string CompanyDatabasePath(const std::string& dataFolder, const std::string& companyCode,
                                int16_t year1, int16_t year2) {
  return dataFolder + companyCode + platform::Separator() + companyCode + YearSuffix(year1, year2) +
         ".mdb";
}

std::string ProductLockFilePath(const std::string& databasePath) {
  return jet::LockFilePathFor(databasePath);
}

}  // namespace data
