// Build-time generator for the General (legacy) code tables: reads general_legacy_codes.tsv (one
// line per UTF-16 code unit: code point, class letter, hex code fields) and writes a C++ source
// holding one LegacyCode per code unit, so the program carries the tables without reading any file
// at run time. It refuses a table that is incomplete or does not follow the rules the key encoder
// relies on, so a damaged data file stops the build instead of producing wrong keys.
//
// Usage: general_legacy_gen INPUT.tsv OUTPUT.cpp
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  char kind = 'X';
  std::vector<uint8_t> inlineBytes;
  std::vector<uint8_t> extraBytes;
  uint8_t code = 0;  // U: its code; P: the amount it adds
  uint8_t kanaFlag = 0;
  unsigned weights = 0;
};

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(size_t line, const std::string& message) {
  throw Failure{"line " + std::to_string(line) + ": " + message};
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Hex digits to bytes; the table drops a leading zero ("803" is 08 03).
std::vector<uint8_t> HexBytes(std::string hex, size_t line) {
  if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    size_t used = 0;
    unsigned long value = 0;
    try {
      value = std::stoul(hex.substr(i, 2), &used, 16);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != 2) Fail(line, "not a hex code: " + hex);
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

std::vector<uint8_t> RequiredBytes(const std::string& hex, size_t line, size_t maxSize) {
  if (hex.empty()) Fail(line, "a code field is empty");
  std::vector<uint8_t> bytes = HexBytes(hex, line);
  if (bytes.size() > maxSize) Fail(line, "code " + hex + " is longer than expected");
  return bytes;
}

Entry ParseEntry(char kind, const std::string& codes, size_t line) {
  std::vector<std::string> fields = Split(codes, ',');
  auto expectFields = [&](size_t count) {
    if (fields.size() != count)
      Fail(line,
           "class " + std::string(1, kind) + " needs " + std::to_string(count) + " code fields");
  };
  Entry e;
  e.kind = kind;
  switch (kind) {
    case 'X':
      if (!codes.empty()) Fail(line, "an ignored character has codes");
      break;
    case 'S':
      expectFields(1);
      e.inlineBytes = RequiredBytes(fields[0], line, 4);
      break;
    case 'I':
      expectFields(2);
      e.inlineBytes = RequiredBytes(fields[0], line, 4);
      e.extraBytes = RequiredBytes(fields[1], line, 2);
      break;
    case 'U':
    case 'P':
      expectFields(1);
      e.code = RequiredBytes(fields[0], line, 1)[0];
      break;
    case 'Z':
      expectFields(3);
      e.inlineBytes = RequiredBytes(fields[0], line, 4);
      if (!fields[1].empty()) e.extraBytes = RequiredBytes(fields[1], line, 2);
      if (fields[2] != "" && fields[2] != "1") Fail(line, "kana flag must be empty or 1");
      e.kanaFlag = fields[2] == "1" ? 2 : 3;
      break;
    default:
      Fail(line, "unknown class " + std::string(1, kind));
  }
  if (e.inlineBytes.size() + e.extraBytes.size() > 4) Fail(line, "more than 4 code bytes");
  return e;
}

const char* ClassName(char kind) {
  switch (kind) {
    case 'S':
      return "Simple";
    case 'I':
      return "International";
    case 'U':
      return "Unprintable";
    case 'P':
      return "Modifier";
    case 'Z':
      return "Kana";
    case 'R':
      return "Surrogate";
    default:
      return "Ignored";
  }
}

void Generate(const std::string& inputPath, const std::string& outputPath) {
  std::ifstream in(inputPath);
  if (!in) throw Failure{"cannot read " + inputPath};
  std::vector<std::optional<Entry>> entries(0x10000);
  std::string text;
  size_t line = 0;
  long previous = -1;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#' || text.rfind("codepoint\t", 0) == 0) continue;
    std::vector<std::string> columns = Split(text, '\t');
    if (columns.size() != 3 || columns[0].size() != 4 || columns[1].size() != 1) {
      Fail(line, "expected: code point, class, codes");
    }
    std::vector<uint8_t> point = HexBytes(columns[0], line);
    long unit = (point[0] << 8) | point[1];
    if (unit <= previous) Fail(line, "code points must ascend without repeats");
    if (unit >= 0xD800 && unit <= 0xDFFF) Fail(line, "surrogates have no entry");
    previous = unit;
    entries[static_cast<size_t>(unit)] = ParseEntry(columns[1][0], columns[2], line);
  }
  for (size_t unit = 0; unit < entries.size(); ++unit) {
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (!surrogate && !entries[unit]) {
      char name[8];
      std::snprintf(name, sizeof name, "%04zX", unit);
      throw Failure{std::string("no entry for U+") + name};
    }
  }

  // A letter weight is a byte that some character has as its whole inline code, or else a lead
  // byte with the byte after it. Ligatures then count one weight per letter, as Access counts
  // them when it records where an unprintable character stood.
  std::set<uint8_t> singles;
  for (const auto& e : entries) {
    if (e && e->inlineBytes.size() == 1) singles.insert(e->inlineBytes[0]);
  }
  for (size_t unit = 0; unit < entries.size(); ++unit) {
    if (!entries[unit]) continue;
    Entry& e = *entries[unit];
    char name[8];
    std::snprintf(name, sizeof name, "%04zX", unit);
    size_t i = 0;
    while (i < e.inlineBytes.size()) {
      // The inline part ends with 0x01 and texts compare by it, so no weight may start lower.
      if (e.inlineBytes[i] <= 0x01) {
        throw Failure{std::string("U+") + name + ": a weight starts with 00 or 01"};
      }
      i += singles.count(e.inlineBytes[i]) ? 1 : 2;
      ++e.weights;
    }
    if (i != e.inlineBytes.size()) {
      throw Failure{std::string("U+") + name + ": inline code does not split into weights"};
    }
    if (!e.extraBytes.empty() && e.extraBytes.size() != e.weights) {
      throw Failure{std::string("U+") + name + ": accent bytes do not match its weights"};
    }
  }

  // Surrogate code units have no line: their codes follow from the unit. Each is one weight of
  // two inline bytes and takes one accent slot holding 0x3F, as Access keys them (these are the
  // codes Jackcess's General (legacy) encoder writes, fitted to Access-made files with emoji).
  // High surrogates count up from B0 02; low ones from B4 F8, their second byte running through
  // 02..FF only.
  for (unsigned unit = 0xD800; unit <= 0xDFFF; ++unit) {
    Entry e;
    e.kind = 'R';
    unsigned weight = 0;
    if (unit < 0xDC00) {
      weight = 0xB002 + (unit - 0xD800);
    } else {
      unsigned index = (unit - 0xDC00) + 246;
      weight = ((0xB4 + index / 254) << 8) | (0x02 + index % 254);
    }
    e.inlineBytes = {static_cast<uint8_t>(weight >> 8), static_cast<uint8_t>(weight)};
    e.extraBytes = {0x3F};
    e.weights = 1;
    entries[unit] = e;
  }

  std::ostringstream out;
  out << "// Generated by general_legacy_gen from data/jet/general_legacy_codes.tsv. Do not edit.\n"
         "#include \"data/jet/general_legacy.h\"\n\n"
         "namespace jet::detail {\n\n"
         "using C = LegacyClass;\n\n"
         "const LegacyCode kLegacyCodes[0x10000] = {\n";
  for (size_t unit = 0; unit < entries.size(); ++unit) {
    Entry e = entries[unit].value_or(Entry{});
    std::array<unsigned, 4> bytes{};
    size_t n = 0;
    if (e.kind == 'U' || e.kind == 'P') bytes[n++] = e.code;
    for (uint8_t b : e.inlineBytes)
      bytes[n++] = b;
    for (uint8_t b : e.extraBytes)
      bytes[n++] = b;
    char row[96];
    std::snprintf(row, sizeof row, "    {C::%s, %zu, %zu, %u, %u, {%u, %u, %u, %u}},\n",
                  ClassName(e.kind), e.inlineBytes.size(), e.extraBytes.size(), e.weights,
                  static_cast<unsigned>(e.kanaFlag), bytes[0], bytes[1], bytes[2], bytes[3]);
    out << row;
  }
  out << "};\n\n}  // namespace jet::detail\n";

  std::ofstream file(outputPath, std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file.flush()) throw Failure{"cannot write " + outputPath};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: general_legacy_gen INPUT.tsv OUTPUT.cpp\n";
    return 2;
  }
  try {
    Generate(argv[1], argv[2]);
  } catch (const Failure& failure) {
    std::cerr << argv[1] << ": " << failure.message << "\n";
    return 1;
  }
  return 0;
}
