// Jet engine — text codecs (see text.h).
#include "data/jet/text.h"

#include "data/jet/error.h"

namespace jet {

namespace {

void AppendCodePoint(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

void AppendUtf16LeAsUtf8(const uint8_t* data, size_t byteCount, std::string& out) {
  size_t units = byteCount / 2;
  out.reserve(out.size() + units);
  for (size_t i = 0; i < units; ++i) {
    uint32_t unit = Le16(data + 2 * i);
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      uint32_t low = Le16(data + 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    AppendCodePoint(unit, out);
  }
}

void DecodeJetText(Bytes stored, std::string& out) {
  if (stored.size() < 2 || stored[0] != 0xFF || stored[1] != 0xFE) {
    AppendUtf16LeAsUtf8(stored.data(), stored.size(), out);
    return;
  }
  // Compressed form: one byte a character, with 0x00 switching between that and plain UTF-16LE.
  // In the UTF-16 stretches the switch can only sit where a character would start.
  bool compressed = true;
  size_t i = 2;
  while (i < stored.size()) {
    if (stored[i] == 0x00) {
      compressed = !compressed;
      ++i;
      continue;
    }
    if (compressed) {
      size_t start = i;
      bool ascii = true;
      while (i < stored.size() && stored[i] != 0x00) {
        ascii = ascii && stored[i] < 0x80;
        ++i;
      }
      if (ascii) {  // the common case, and one bytes-to-UTF-8 copy
        out.append(reinterpret_cast<const char*>(stored.data() + start), i - start);
        continue;
      }
      for (size_t k = start; k < i; ++k)
        AppendCodePoint(stored[k], out);
    } else {
      size_t start = i;
      while (i + 1 < stored.size() && stored[i] != 0x00)
        i += 2;
      AppendUtf16LeAsUtf8(stored.data() + start, i - start, out);
      if (i + 1 == stored.size() && stored[i] != 0x00) break;  // odd trailing byte
    }
  }
}

std::string DecodeJetText(Bytes stored) {
  std::string out;
  DecodeJetText(stored, out);
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t extra;
    if (byte < 0x80) {
      cp = byte;
      extra = 0;
    } else if ((byte & 0xE0) == 0xC0) {
      cp = byte & 0x1F;
      extra = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      cp = byte & 0x0F;
      extra = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      cp = byte & 0x07;
      extra = 3;
    } else {
      return std::nullopt;
    }
    if (i + extra >= utf8.size()) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

std::vector<uint8_t> EncodeJetText(std::string_view utf8, bool allowCompression) {
  std::optional<std::u16string> units = Utf8ToUtf16(utf8);
  if (!units) throw Error(Error::Kind::NotSupported, "text is not valid UTF-8");
  std::vector<uint8_t> out;
  bool compress = allowCompression && units->size() >= 3 && units->size() <= 1024;
  for (char16_t unit : *units) {
    if (unit == 0 || unit > 0xFF) compress = false;
  }
  if (compress) {
    out.reserve(units->size() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t unit : *units)
      out.push_back(static_cast<uint8_t>(unit));
  } else {
    out.resize(units->size() * 2);
    for (size_t i = 0; i < units->size(); ++i)
      PutLe16(&out[2 * i], (*units)[i]);
  }
  return out;
}

std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace jet
