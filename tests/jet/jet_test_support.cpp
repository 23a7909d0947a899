// Test support for the Jet engine tests (see jet_test_support.h).
#include "jet_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "data/jet/database.h"
#include "data/jet/error.h"
#include "data/jet/text.h"
#include "tests/fixtures/jet_file_check.h"

namespace jet_test {

namespace {

constexpr const char* kRawNumberKey = "#number";

// Builds a Json tree like nlohmann's DOM parser, except that floating-point numbers keep their
// text (see LoadJson).
class RawNumberSax : public nlohmann::json_sax<Json> {
 public:
  Json root;

  bool null() override { return Put(Json(nullptr)); }
  bool boolean(bool v) override { return Put(Json(v)); }
  bool number_integer(number_integer_t v) override { return Put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
  bool number_float(number_float_t, const string_t& text) override {
    return Put(Json{{kRawNumberKey, text}});
  }
  bool string(string_t& v) override { return Put(Json(v)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    throw std::runtime_error("JSON error at " + std::to_string(position) + ": " + e.what());
  }

 private:
  Json* Place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    parent[key_] = std::move(value);
    return &parent[key_];
  }
  bool Put(Json value) {
    Place(std::move(value));
    return true;
  }
  bool Open(Json value) {
    stack_.push_back(Place(std::move(value)));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Json*> stack_;
  std::string key_;
};

bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Show(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

}  // namespace

std::string FixturePath(const std::string& name) {
  return std::string(JET_TEST_DATA_DIR) + "/" + name;
}

Json LoadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  RawNumberSax sax;
  Json::sax_parse(in, &sax);
  return std::move(sax.root);
}

bool IsRawNumber(const Json& value) {
  return value.is_object() && value.contains(kRawNumberKey);
}

std::string NumberText(const Json& value) {
  if (IsRawNumber(value)) return value[kRawNumberKey].get<std::string>();
  return value.dump();
}

double OleDaysFromIso(const std::string& iso) {
  int year, month, day, hour, minute;
  double second;
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    throw std::runtime_error("bad date " + iso);
  }
  // Proleptic Gregorian day count (Howard Hinnant's days_from_civil).
  auto daysFromCivil = [](long y, unsigned m, unsigned d) {
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
  };
  long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
              daysFromCivil(1899, 12, 30);
  double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

std::string Hex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

std::string CompareValue(const jet::ColumnDef& column, const jet::Value& actual,
                         const Json& expected) {
  using jet::ColumnType;
  std::string shown = jet::ToDisplayString(actual);
  auto differ = [&](const std::string& want) { return "expected " + want + ", got " + shown; };
  if (expected.is_null()) return jet::IsNull(actual) ? "" : differ("NULL");
  if (jet::IsNull(actual)) return differ(expected.dump());
  switch (column.type) {
    case ColumnType::Boolean: {
      const bool* b = std::get_if<bool>(&actual);
      return b && *b == expected.get<bool>() ? "" : differ(expected.dump());
    }
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
      long long want = expected.get<long long>();
      long long got = std::holds_alternative<uint8_t>(actual)   ? std::get<uint8_t>(actual)
                      : std::holds_alternative<int16_t>(actual) ? std::get<int16_t>(actual)
                      : std::holds_alternative<int32_t>(actual) ? std::get<int32_t>(actual)
                                                                : -999999999999LL;
      return got == want ? "" : differ(std::to_string(want));
    }
    case ColumnType::Single: {
      float want = std::strtof(NumberText(expected).c_str(), nullptr);
      const float* f = std::get_if<float>(&actual);
      return f && std::memcmp(f, &want, sizeof want) == 0 ? "" : differ(NumberText(expected));
    }
    case ColumnType::Double: {
      double want = std::strtod(NumberText(expected).c_str(), nullptr);
      const double* d = std::get_if<double>(&actual);
      return d && SameDouble(*d, want) ? "" : differ(NumberText(expected));
    }
    case ColumnType::Currency: {
      const auto* c = std::get_if<jet::Currency>(&actual);
      return c && fixtures::NormalDecimal(c->ToString()) ==
                         fixtures::NormalDecimal(NumberText(expected))
                 ? ""
                 : differ(NumberText(expected));
    }
    case ColumnType::Numeric: {
      const auto* n = std::get_if<jet::Decimal>(&actual);
      return n && fixtures::NormalDecimal(n->ToString()) ==
                         fixtures::NormalDecimal(NumberText(expected))
                 ? ""
                 : differ(NumberText(expected));
    }
    case ColumnType::DateTime: {
      const auto* t = std::get_if<jet::DateTime>(&actual);
      double want = OleDaysFromIso(expected.get<std::string>());
      return t && std::fabs(t->days - want) * 86400000.0 < 1.0
                 ? ""
                 : differ(expected.get<std::string>() + " (" + Show(want) + ")") + " (" +
                       (t ? Show(t->days) : "?") + ")";
    }
    case ColumnType::Text:
    case ColumnType::Memo: {
      const auto* s = std::get_if<std::string>(&actual);
      return s && *s == expected.get<std::string>() ? "" : differ(expected.dump());
    }
    case ColumnType::Guid: {
      const auto* g = std::get_if<jet::Guid>(&actual);
      return g && g->ToString() == expected.get<std::string>() ? "" : differ(expected.dump());
    }
    case ColumnType::Binary:
    case ColumnType::Ole: {
      const auto* b = std::get_if<jet::Binary>(&actual);
      return b && Hex(b->data(), b->size()) == expected.get<std::string>()
                 ? ""
                 : differ(expected.dump());
    }
  }
  return "unknown column type";
}

std::string CompareSqlValue(const jet::ColumnDef& column, sqlite3_stmt* statement, int index,
                            const Json& expected) {
  using jet::ColumnType;
  int type = sqlite3_column_type(statement, index);
  auto text = [&] {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(statement, index)));
  };
  auto differ = [&](const std::string& want) {
    return "SQL: expected " + want + ", got type " + std::to_string(type) + " value " +
           (type == SQLITE_NULL ? std::string("NULL") : text());
  };
  if (expected.is_null()) return type == SQLITE_NULL ? "" : differ("NULL");
  double real = sqlite3_column_double(statement, index);
  switch (column.type) {
    case ColumnType::Boolean:
      return type == SQLITE_INTEGER &&
                     sqlite3_column_int64(statement, index) == (expected.get<bool>() ? 1 : 0)
                 ? ""
                 : differ(expected.dump());
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
      return type == SQLITE_INTEGER &&
                     sqlite3_column_int64(statement, index) == expected.get<long long>()
                 ? ""
                 : differ(expected.dump());
    case ColumnType::Single: {
      double want = std::strtof(NumberText(expected).c_str(), nullptr);
      return type == SQLITE_FLOAT && SameDouble(real, want) ? "" : differ(NumberText(expected));
    }
    case ColumnType::Double:
    case ColumnType::Currency:
    case ColumnType::Numeric: {
      // Exact decimals arrive as the correctly rounded double.
      double want = std::strtod(NumberText(expected).c_str(), nullptr);
      return type == SQLITE_FLOAT && SameDouble(real, want) ? "" : differ(NumberText(expected));
    }
    case ColumnType::DateTime: {
      double want = OleDaysFromIso(expected.get<std::string>());
      return type == SQLITE_FLOAT && std::fabs(real - want) * 86400000.0 < 1.0
                 ? ""
                 : differ(expected.get<std::string>());
    }
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Guid:
      return type == SQLITE_TEXT && text() == expected.get<std::string>() ? ""
                                                                          : differ(expected.dump());
    case ColumnType::Binary:
    case ColumnType::Ole: {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(statement, index));
      size_t size = static_cast<size_t>(sqlite3_column_bytes(statement, index));
      return type == SQLITE_BLOB && Hex(p, size) == expected.get<std::string>()
                 ? ""
                 : differ(expected.dump());
    }
  }
  return "unknown column type";
}

TempFile::TempFile(const std::vector<uint8_t>& bytes) {
  // A folder of its own, under a name no other test process picks.
  std::random_device device;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("jet-test-" + std::to_string(device()) + "-" + std::to_string(device()));
  if (!std::filesystem::create_directory(folder)) throw std::runtime_error("no temporary folder");
  dir_ = folder.string();
  path_ = dir_ + "/file.mdb";
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
  // YC_KEEP_TEST_FILES=1 keeps the files a test wrote, to look at them with other tools.
  if (const char* keep = std::getenv("YC_KEEP_TEST_FILES"); keep && *keep == '1') return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool IsJackcessSharpSKey(const std::string& fixture, const std::vector<jet::Value>& keyValues) {
  static const std::set<std::string> kJackcessWritten = {"types.mdb", "company.mdb",
                                                         "company-pw.mdb", "big.mdb"};
  if (!kJackcessWritten.contains(fixture)) return false;
  for (const jet::Value& value : keyValues) {
    const auto* text = std::get_if<std::string>(&value);
    if (text && text->find("\xC3\x9F") != std::string::npos) return true;
  }
  return false;
}

void ExpectReadOnlyOpen(const std::string& path) {
  auto database = jet::Database::Open(path, "", jet::OpenMode::kJournal);
  EXPECT_EQ(database->file().mode(), jet::OpenMode::kReadOnly);
  EXPECT_EQ(database->Table("ACC_MASTER_2019_2020").rowCount, 306u);
  try {
    database->Begin();
    ADD_FAILURE() << "a change began";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::NotSupported) << e.what();
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
}

}  // namespace jet_test
