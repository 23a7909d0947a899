#include "data/company_paths.h"

#include <filesystem>

#include "app/text_codec.h"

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
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  return dataFolder + companyCode + separator + companyCode + YearSuffix(year1, year2) + ".mdb";
}

namespace {
constexpr const char* kProviderKey = "Provider=";
constexpr const char* kDataSourceKey = "Data Source=";
constexpr const char* kPasswordKey = "Jet OLEDB:Database Password=";
}  // namespace

std::string CompanyConnectionText(const std::string& databasePath, const std::string& password) {
  return std::string(kProviderKey) + "Microsoft.Jet.OLEDB.4.0;" + kDataSourceKey + databasePath +
         ";" + kPasswordKey + password;
}

ConnectionTextParts ParseConnectionText(const std::string& connectionText) {
  ConnectionTextParts parts;
  size_t position = 0;
  while (position < connectionText.size()) {
    const size_t equals = connectionText.find('=', position);
    if (equals == std::string::npos) break;
    const std::string key = connectionText.substr(position, equals + 1 - position);
    if (app::EqualsIgnoreAsciiCase(key, kPasswordKey)) {
      parts.password = connectionText.substr(equals + 1);
      break;
    }
    size_t end = connectionText.find(';', equals + 1);
    if (end == std::string::npos) end = connectionText.size();
    const std::string value = connectionText.substr(equals + 1, end - equals - 1);
    if (app::EqualsIgnoreAsciiCase(key, kProviderKey)) {
      parts.provider = value;
    } else if (app::EqualsIgnoreAsciiCase(key, kDataSourceKey)) {
      parts.dataSource = value;
    }
    position = end + 1;
  }
  return parts;
}

}  // namespace data
