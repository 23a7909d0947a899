// The year tables of a company database (see year_tables.h).
#include "yearchange/common/year_tables.h"

#include <string_view>

#include "app/text_codec.h"

namespace yearchange {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte position where the last `count` characters of a UTF-8 text begin; npos when the text holds
// fewer characters.
size_t StartOfLastCharacters(std::string_view text, size_t count) {
  size_t position = text.size();
  for (; count > 0; --count) {
    if (position == 0) return std::string_view::npos;
    --position;
    while (position > 0 && IsContinuationByte(text[position]))
      --position;
  }
  return position;
}

}  // namespace

std::vector<YearTableName> ListYearTables(data::Connection& connection, YearPair year) {
  const std::string yearText = year.Text();
  std::vector<YearTableName> tables;
  for (const std::string& name : connection.ListTables()) {
    if (StartOfLastCharacters(name, 11) == std::string_view::npos) continue;  // 10 or fewer
    if (std::string_view(name).substr(StartOfLastCharacters(name, 9)) != yearText) continue;
    std::string stem = name.substr(0, StartOfLastCharacters(name, 10));
    std::string baseName = app::AsciiUpper(stem);
    tables.push_back({name, std::move(stem), std::move(baseName)});
  }
  return tables;
}

}  // namespace yearchange
