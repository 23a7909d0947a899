// Test support for the Jet engine tests: fixture paths, JSON dumps read with exact number text,
// conversions from the dumps' notation, and temporary files.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/jet/table_def.h"
#include "data/jet/value.h"

namespace jet_test {

using Json = nlohmann::json;

// Absolute path of a file in tests/jet4_files.
std::string FixturePath(const std::string& name);

// Parses a JSON file. Numbers with a fraction or exponent are kept as their source text in a
// one-member object {"#number": "<text>"} so money and decimals can be compared exactly.
Json LoadJson(const std::string& path);
bool IsRawNumber(const Json& value);
std::string NumberText(const Json& value);  // raw text, or the integer printed

// "YYYY-MM-DDTHH:MM:SS[.SSS]" to the OLE day number, Access's way: whole days counted toward zero
// from 1899-12-30, the time of day added with the sign of the day count.
double OleDaysFromIso(const std::string& iso);

std::string Hex(const uint8_t* data, size_t size);

// Empty string when `actual` equals the dumped cell, otherwise a description of the difference.
std::string CompareValue(const jet::ColumnDef& column, const jet::Value& actual,
                         const Json& expected);
std::string CompareSqlValue(const jet::ColumnDef& column, sqlite3_stmt* statement, int index,
                            const Json& expected);

// A copy of a fixture (or arbitrary bytes) in a fresh temporary directory, removed at scope end.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The database at `path` opens for reading only, with its rows, and refuses a change at its start
// (a file this user may read but not change).
void ExpectReadOnlyOpen(const std::string& path);

// Jackcess, which wrote some fixtures (types, company, company-pw, big), gives ß one accent slot
// where Access gives it two (before a letter without an accent): keys of texts holding ß in
// those files are Jackcess's, not Access's, and differ from the engine's. True for such a key.
bool IsJackcessSharpSKey(const std::string& fixture, const std::vector<jet::Value>& keyValues);

}  // namespace jet_test
