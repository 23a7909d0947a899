// Jet engine — layer 8a: index key encoding (see index_key.h). Relies on table_def.h and value.h.
#include "data/jet/index_key.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace jet {

namespace {

constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kDescendingFlag = 0x80;

// General (legacy) collation codes for ASCII. `unprintable` characters add nothing in line but
// are listed with their position after the text; code 0 with unprintable=false means ignored.
struct TextCode {
  uint8_t first = 0;
  uint8_t second = 0;  // 0 = one-byte code
  bool unprintable = false;
};

const std::array<TextCode, 128>& AsciiCodes() {
  static const std::array<TextCode, 128> table = [] {
    std::array<TextCode, 128> t{};
    auto simple = [&](char c, uint8_t a, uint8_t b = 0) {
      t[static_cast<uint8_t>(c)] = TextCode{a, b, false};
    };
    auto unprintable = [&](uint8_t c, uint8_t code) { t[c] = TextCode{code, 0, true}; };
    for (uint8_t c = 0x01; c <= 0x08; ++c)
      unprintable(c, static_cast<uint8_t>(0x03 + c - 0x01));
    for (uint8_t c = 0x0E; c <= 0x1F; ++c)
      unprintable(c, static_cast<uint8_t>(0x0B + c - 0x0E));
    simple('\t', 0x08, 0x03);
    simple('\n', 0x08, 0x04);
    simple('\v', 0x08, 0x05);
    simple('\f', 0x08, 0x06);
    simple('\r', 0x08, 0x07);
    unprintable(0x7F, 0x1D);
    unprintable('\'', 0x80);
    unprintable('-', 0x82);
    const char* punctuation = " !\"#$%&()*,./:;?@[\\]+<=>";
    static constexpr uint8_t kPunctuation[] = {0x07, 0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14,
                                               0x16, 0x18, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x24,
                                               0x26, 0x27, 0x29, 0x2A, 0x2C, 0x2E, 0x30, 0x32};
    for (size_t i = 0; punctuation[i] != 0; ++i)
      simple(punctuation[i], kPunctuation[i]);
    simple('^', 0x2B, 0x02);
    simple('_', 0x2B, 0x03);
    simple('`', 0x2B, 0x07);
    simple('{', 0x2B, 0x09);
    simple('|', 0x2B, 0x0B);
    simple('}', 0x2B, 0x0D);
    simple('~', 0x2B, 0x0F);
    for (int d = 0; d < 10; ++d)
      simple(static_cast<char>('0' + d), static_cast<uint8_t>(0x36 + 2 * d));
    static constexpr uint8_t kLetters[] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                           0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                           0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    for (int i = 0; i < 26; ++i) {
      simple(static_cast<char>('A' + i), kLetters[i]);
      simple(static_cast<char>('a' + i), kLetters[i]);
    }
    return t;
  }();
  return table;
}

// Characters whose key bytes have been compared with index entries that Access and another Jet
// writer stored (the test databases check every entry). A lookup for text with any other
// character scans instead: a wrong code would silently miss rows.
bool KeyVerified(uint8_t c) {
  static constexpr char kChecked[] = " \"%&'(),-./@_\t\n\r\x03";
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c != 0 && std::string_view(kChecked, sizeof kChecked - 1).find(static_cast<char>(c)) !=
                       std::string_view::npos;
}

bool AppendTextKey(const std::string& text, std::vector<uint8_t>& out) {
  // Jet keys only the first 255 characters and ignores trailing spaces.
  size_t length = text.size();
  if (length > 255) return false;
  while (length > 0 && text[length - 1] == ' ')
    --length;
  struct Unprintable {
    size_t position;
    uint8_t code;
  };
  std::vector<Unprintable> unprintables;
  size_t position = 0;
  const auto& codes = AsciiCodes();
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80 || !KeyVerified(c)) return false;
    const TextCode& code = codes[c];
    if (code.unprintable) {
      unprintables.push_back(Unprintable{position, code.first});
    } else if (code.first != 0) {
      out.push_back(code.first);
      if (code.second != 0) out.push_back(code.second);
      ++position;
    }
  }
  out.push_back(0x01);
  if (!unprintables.empty()) {
    out.insert(out.end(), {0x01, 0x01, 0x01});
    for (const Unprintable& u : unprintables) {
      auto mark = static_cast<uint16_t>(0x8000 | (7 + 4 * u.position));
      out.push_back(static_cast<uint8_t>(mark >> 8));
      out.push_back(static_cast<uint8_t>(mark));
      out.push_back(0x06);
      out.push_back(u.code);
    }
  }
  out.push_back(0x00);
  return true;
}

// Big-endian two's complement with the sign bit flipped, so negatives sort first.
void AppendSignedBigEndian(uint64_t bits, size_t bytes, std::vector<uint8_t>& out) {
  size_t start = out.size();
  for (size_t i = bytes; i-- > 0;)
    out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  out[start] ^= 0x80;
}

// Big-endian IEEE; negative values are fully inverted so larger magnitudes sort lower.
void AppendFloatBigEndian(uint64_t bits, size_t bytes, std::vector<uint8_t>& out) {
  size_t start = out.size();
  bool negative = (bits >> (8 * bytes - 1)) & 1;
  for (size_t i = bytes; i-- > 0;)
    out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  if (negative) {
    for (size_t i = start; i < out.size(); ++i)
      out[i] = static_cast<uint8_t>(~out[i]);
  } else {
    out[start] ^= 0x80;
  }
}

// "General binary": groups of 8 bytes, each full group followed by 0x09 while more data follows,
// the last group padded and followed by its count of real bytes.
bool AppendGeneralBinary(const uint8_t* data, size_t size, bool ascending,
                         std::vector<uint8_t>& out) {
  if (size == 0) return false;
  size_t pos = 0;
  while (true) {
    size_t chunk = std::min<size_t>(8, size - pos);
    size_t groupStart = out.size();
    out.insert(out.end(), data + pos, data + pos + chunk);
    out.insert(out.end(), 8 - chunk, 0);
    pos += chunk;
    if (pos < size) {
      if (!ascending) {
        for (size_t i = groupStart; i < out.size(); ++i)
          out[i] = static_cast<uint8_t>(~out[i]);
      }
      out.push_back(0x09);
      continue;
    }
    out.push_back(static_cast<uint8_t>(chunk));
    if (!ascending) {
      for (size_t i = groupStart; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(~out[i]);
    }
    return true;
  }
}

}  // namespace

bool AppendIndexKey(const ColumnDef& column, bool ascending, const Value& value,
                    std::vector<uint8_t>& out) {
  if (column.type == ColumnType::Boolean) {
    const bool* b = std::get_if<bool>(&value);
    bool truth = b && *b;
    out.push_back(ascending ? kAscendingFlag : kDescendingFlag);
    out.push_back((truth == ascending) ? 0x00 : 0xFF);
    return true;
  }
  if (IsNull(value)) {
    out.push_back(ascending ? 0x00 : 0xFF);
    return true;
  }
  out.push_back(ascending ? kAscendingFlag : kDescendingFlag);
  size_t valueStart = out.size();
  bool complement = !ascending;
  switch (column.type) {
    case ColumnType::Byte: {
      const auto* v = std::get_if<uint8_t>(&value);
      if (!v) return false;
      out.push_back(*v);
      break;
    }
    case ColumnType::Integer: {
      const auto* v = std::get_if<int16_t>(&value);
      if (!v) return false;
      AppendSignedBigEndian(static_cast<uint16_t>(*v), 2, out);
      break;
    }
    case ColumnType::Long: {
      const auto* v = std::get_if<int32_t>(&value);
      if (!v) return false;
      AppendSignedBigEndian(static_cast<uint32_t>(*v), 4, out);
      break;
    }
    case ColumnType::Currency: {
      const auto* v = std::get_if<Currency>(&value);
      if (!v) return false;
      AppendSignedBigEndian(static_cast<uint64_t>(v->scaled), 8, out);
      break;
    }
    case ColumnType::Single: {
      const auto* v = std::get_if<float>(&value);
      if (!v) return false;
      uint32_t bits;
      std::memcpy(&bits, v, 4);
      AppendFloatBigEndian(bits, 4, out);
      break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      double d;
      if (const auto* v = std::get_if<double>(&value)) {
        d = *v;
      } else if (const auto* t = std::get_if<DateTime>(&value)) {
        d = t->days;
      } else {
        return false;
      }
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      AppendFloatBigEndian(bits, 8, out);
      break;
    }
    case ColumnType::Guid: {
      const auto* v = std::get_if<Guid>(&value);
      if (!v) return false;
      const uint8_t* b = v->bytes.data();
      uint8_t bigEndian[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6]};
      std::memcpy(bigEndian + 8, b + 8, 8);
      AppendGeneralBinary(bigEndian, 16, ascending, out);
      complement = false;
      break;
    }
    case ColumnType::Binary: {
      const auto* v = std::get_if<Binary>(&value);
      if (!v || !AppendGeneralBinary(v->data(), v->size(), ascending, out)) return false;
      complement = false;
      break;
    }
    case ColumnType::Numeric: {
      const auto* v = std::get_if<Decimal>(&value);
      if (!v) return false;
      size_t start = out.size();
      out.push_back(0);
      for (uint32_t word : v->words) {
        for (int i = 3; i >= 0; --i)
          out.push_back(static_cast<uint8_t>(word >> (8 * i)));
      }
      if (v->negative == ascending) {
        for (size_t i = start; i < out.size(); ++i)
          out[i] = static_cast<uint8_t>(~out[i]);
      }
      out[start] = v->negative ? 0x00 : 0xFF;
      complement = false;
      break;
    }
    case ColumnType::Text:
    case ColumnType::Memo: {
      const auto* v = std::get_if<std::string>(&value);
      if (!v || !ascending || !AppendTextKey(*v, out)) return false;
      break;
    }
    case ColumnType::Boolean:
    case ColumnType::Ole:
      return false;
  }
  if (complement) {
    for (size_t i = valueStart; i < out.size(); ++i)
      out[i] = static_cast<uint8_t>(~out[i]);
  }
  return true;
}

bool BuildIndexKey(const TableDef& def, const RealIndexDef& index, std::span<const Value> values,
                   std::vector<uint8_t>& out) {
  if (values.size() > index.columns.size()) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    const IndexColumn& ic = index.columns[i];
    if (!AppendIndexKey(def.columns[ic.position], ic.ascending, values[i], out)) return false;
  }
  return true;
}

}  // namespace jet
