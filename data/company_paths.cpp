// Company year files and names (see company_paths.h): the year suffix and year tables, the path of
// a year's database, and the connection text the provider reads, with values quoted as it quotes
// them.
#include "data/company_paths.h"

#include <cctype>

#include "app/text_codec.h"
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

namespace {
constexpr const char* kProviderKey = "Provider=";
constexpr const char* kDataSourceKey = "Data Source=";
constexpr const char* kPasswordKey = "Jet OLEDB:Database Password=";

// A value as a connection text carries it. Plain values go as they are. A value that holds ';',
// '=' or a quote, or that begins or ends with a blank, is enclosed in double quotes; in single
// quotes when it holds a double quote but no single one; and when it holds both, in double quotes
// with each double quote doubled. The provider reads such values back whole.
std::string QuotedValue(const std::string& value) {
  const bool hasDouble = value.find('"') != std::string::npos;
  const bool hasSingle = value.find('\'') != std::string::npos;
  const bool blankAtEdge =
      !value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) != 0 ||
                         std::isspace(static_cast<unsigned char>(value.back())) != 0);
  if (!hasDouble && !hasSingle && !blankAtEdge && value.find_first_of(";=") == std::string::npos) {
    return value;
  }
  if (hasDouble && !hasSingle) return "'" + value + "'";
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Reads the value that starts at position: up to the next ';', or, when it opens with a quote, up
// to the matching quote (a doubled quote stands for one) and on to the next ';'. Sets position to
// the first character after the ';', or the end of the text.
std::string ReadValue(const std::string& text, size_t& position) {
  size_t start = position;
  while (start < text.size() && text[start] == ' ')
    ++start;
  if (start < text.size() && (text[start] == '"' || text[start] == '\'')) {
    const char quote = text[start];
    std::string value;
    size_t i = start + 1;
    for (; i < text.size(); ++i) {
      if (text[i] != quote) {
        value += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == quote) {
        value += quote;
        ++i;
      } else {
        break;
      }
    }
    // Only blanks may stand between the closing quote and the ';'.
    const size_t end = text.find(';', i);
    position = end == std::string::npos ? text.size() : end + 1;
    return value;
  }
  size_t end = text.find(';', position);
  if (end == std::string::npos) end = text.size();
  std::string value = text.substr(position, end - position);
  position = end == text.size() ? end : end + 1;
  return value;
}

}  // namespace

std::string CompanyConnectionText(const std::string& databasePath, const std::string& password) {
  return std::string(kProviderKey) + "Microsoft.Jet.OLEDB.4.0;" + kDataSourceKey +
         QuotedValue(databasePath) + ";" + kPasswordKey + password;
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
    position = equals + 1;
    const std::string value = ReadValue(connectionText, position);
    if (app::EqualsIgnoreAsciiCase(key, kProviderKey)) {
      parts.provider = value;
    } else if (app::EqualsIgnoreAsciiCase(key, kDataSourceKey)) {
      parts.dataSource = value;
    }
  }
  return parts;
}

}  // namespace data
