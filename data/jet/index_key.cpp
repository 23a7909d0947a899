// Jet engine — layer 8a: index key encoding (see index_key.h).
#include "data/jet/index_key.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/jet/general_legacy.h"

namespace jet {

namespace {

constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kDescendingFlag = 0x80;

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
    // A boolean is never NULL in a Jet row: NULL reads as false.
    const bool* b = std::get_if<bool>(&value);
    if (!b && !IsNull(value)) return false;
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
      // The key holds the stored magnitude, which is scaled by the column's scale.
      const auto* v = std::get_if<Decimal>(&value);
      if (!v || v->scale != column.scale) return false;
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
      if (!v || UnsupportedSortOrder(column)) return false;
      if (!AppendLegacyTextKey(*v, ascending, out)) return false;
      complement = false;
      break;
    }
    case ColumnType::Boolean:
    case ColumnType::Ole:
      return false;
    default:
      // Type codes this engine keeps as raw bytes (0x0D, 0x0E, 0x11 ...) have no known key form.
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

bool BuildLookupKey(const TableDef& def, const RealIndexDef& index, std::span<const Value> values,
                    std::vector<uint8_t>& out, bool& exact) {
  exact = true;
  if (values.size() > index.columns.size()) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    const IndexColumn& ic = index.columns[i];
    const ColumnDef& column = def.columns[ic.position];
    const auto* text = std::get_if<std::string>(&values[i]);
    bool isText = column.type == ColumnType::Text || column.type == ColumnType::Memo;
    if (!isText || !text || UnsupportedSortOrder(column)) {
      if (!AppendIndexKey(column, ic.ascending, values[i], out)) return false;
      continue;
    }
    size_t start = out.size();
    out.push_back(kAscendingFlag);
    if (AppendLegacyLookupKey(*text, out)) {
      if (!ic.ascending) {
        out.resize(start);
        if (!AppendIndexKey(column, false, values[i], out)) return false;
      }
      continue;
    }
    // Complemented bytes of a descending key give no usable start.
    if (!ic.ascending) return false;
    exact = false;
    return true;
  }
  return true;
}

namespace {

// The sort orders Access offers for a new database (DAO's CollatingOrder values), by LCID.
const char* SortOrderName(uint16_t lcid) {
  switch (lcid) {
    case 0x0400:
      return "Neutral";
    case 0x0401:
      return "Arabic";
    case 0x0404:
      return "Chinese (Traditional)";
    case 0x0405:
      return "Czech";
    case 0x0406:
      return "Norwegian/Danish";
    case 0x0408:
      return "Greek";
    case 0x0409:
      return "General";
    case 0x040A:
      return "Spanish";
    case 0x040D:
      return "Hebrew";
    case 0x040E:
      return "Hungarian";
    case 0x040F:
      return "Icelandic";
    case 0x0411:
      return "Japanese";
    case 0x0412:
      return "Korean";
    case 0x0413:
      return "Dutch";
    case 0x0415:
      return "Polish";
    case 0x0419:
      return "Cyrillic";
    case 0x041D:
      return "Swedish/Finnish";
    case 0x041E:
      return "Thai";
    case 0x041F:
      return "Turkish";
    case 0x0424:
      return "Slovenian";
    case 0x0804:
      return "Chinese (Simplified)";
    // Windows's names for other languages' orders a file may carry.
    case 0x0407:
      return "German";
    case 0x040B:
      return "Finnish";
    case 0x040C:
      return "French";
    case 0x0410:
      return "Italian";
    case 0x0414:
      return "Norwegian";
    case 0x0416:
      return "Portuguese (Brazil)";
    case 0x0418:
      return "Romanian";
    case 0x041A:
      return "Croatian";
    case 0x041B:
      return "Slovak";
    case 0x0422:
      return "Ukrainian";
    case 0x0425:
      return "Estonian";
    case 0x0426:
      return "Latvian";
    case 0x0427:
      return "Lithuanian";
    case 0x042A:
      return "Vietnamese";
    case 0x0809:
      return "English (United Kingdom)";
    case 0x0816:
      return "Portuguese";
    case 0x0C0A:
      return "Spanish (Modern)";
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<std::string> UnsupportedSortOrder(const ColumnDef& column) {
  if (column.type != ColumnType::Text && column.type != ColumnType::Memo) return std::nullopt;
  uint16_t lcid = column.collationLcid;
  uint8_t version = column.collationVersion;
  // Writers that predate sort orders leave the LCID 0; Jet 4 then uses its default, General.
  if (lcid == 0 || (lcid == 0x0409 && version == 0)) return std::nullopt;
  std::string name;
  if (lcid == 0x0409 && version == 1) {
    name = "General, Access 2010 and later";
  } else if (const char* known = SortOrderName(lcid)) {
    name = known;
  } else {
    name = "Unknown sort order";  // named by its LCID alone
  }
  char detail[40];
  if (version == 0) {
    std::snprintf(detail, sizeof detail, " (LCID 0x%04X)", lcid);
  } else {
    std::snprintf(detail, sizeof detail, " (LCID 0x%04X, version %u)", lcid,
                  static_cast<unsigned>(version));
  }
  return name + detail;
}

}  // namespace jet
