#include "app/text_codec.h"

#include <cstdint>

namespace app {

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

uint8_t ByteAt(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]);
}

// The length of the valid UTF-8 sequence at text[i] (no overlong form, no surrogate, nothing past
// U+10FFFF), or 0 when none starts there. With `surrogates`, the three bytes of a surrogate half
// count as a sequence too.
size_t SequenceAt(std::string_view text, size_t i, bool surrogates = false) {
  const uint8_t lead = ByteAt(text, i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;  // the range of the second byte
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  const uint8_t second = ByteAt(text, i + 1);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((ByteAt(text, i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

uint32_t CodePointAt(std::string_view text, size_t i, size_t length) {
  const uint8_t lead = ByteAt(text, i);
  if (length == 1) return lead;
  uint32_t point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k)
    point = (point << 6) | (ByteAt(text, i + k) & 0x3F);
  return point;
}

// UTF-8 of a code point; a surrogate half comes out as the three bytes of its number.
void AppendUtf8(uint32_t point, std::string* out) {
  if (point < 0x80) {
    out->push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (point >> 6)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const size_t count = bytes.size() / 2;
  const auto unitAt = [&](size_t k) {
    const uint32_t first = ByteAt(bytes, 2 * k);
    const uint32_t second = ByteAt(bytes, 2 * k + 1);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(bytes.size());
  for (size_t k = 0; k < count; ++k) {
    uint32_t point = unitAt(k);
    if (point >= 0xD800 && point <= 0xDBFF && k + 1 < count) {
      const uint32_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        point = 0x10000 + ((point - 0xD800) << 10) + (next - 0xDC00);
        ++k;
      }
    }
    AppendUtf8(point, &out);
  }
  return out;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto appendUnit = [&](uint32_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
  };
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceAt(text, i, /*surrogates=*/true);
    const uint32_t point = length == 0 ? kReplacement : CodePointAt(text, i, length);
    i += length == 0 ? 1 : length;
    if (point >= 0x10000) {
      appendUnit(0xD800 + ((point - 0x10000) >> 10));
      appendUnit(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      appendUnit(point);
    }
  }
  return out;
}

}  // namespace

TextEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return TextEncoding::kUtf8Bom;
  if (bytes.starts_with(kUtf16LeMark)) return TextEncoding::kUtf16Le;
  if (bytes.starts_with(kUtf16BeMark)) return TextEncoding::kUtf16Be;
  bool beyondAscii = false;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = SequenceAt(bytes, i);
    if (length == 0) return TextEncoding::kAnsi;
    beyondAscii = beyondAscii || length > 1;
    i += length;
  }
  return beyondAscii ? TextEncoding::kUtf8 : TextEncoding::kAnsi;
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kAnsi:
    case TextEncoding::kUtf8:
      return std::string(bytes);
    case TextEncoding::kUtf8Bom:
      return std::string(bytes.substr(kUtf8Mark.size()));
    case TextEncoding::kUtf16Le:
      return Utf16ToUtf8(bytes.substr(kUtf16LeMark.size()), /*bigEndian=*/false);
    case TextEncoding::kUtf16Be:
      return Utf16ToUtf8(bytes.substr(kUtf16BeMark.size()), /*bigEndian=*/true);
  }
  return std::string(bytes);
}

std::string EncodeText(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kAnsi:
    case TextEncoding::kUtf8:
      return std::string(text);
    case TextEncoding::kUtf8Bom:
      return std::string(kUtf8Mark) + std::string(text);
    case TextEncoding::kUtf16Le:
      return std::string(kUtf16LeMark) + Utf8ToUtf16(text, /*bigEndian=*/false);
    case TextEncoding::kUtf16Be:
      return std::string(kUtf16BeMark) + Utf8ToUtf16(text, /*bigEndian=*/true);
  }
  return std::string(text);
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceAt(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceAt(text, i);
    if (length == 0) {
      AppendUtf8(kReplacement, &out);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string_view FirstCharacters(std::string_view text, size_t characters) {
  size_t i = 0;
  for (size_t counted = 0; i < text.size() && counted < characters; ++counted) {
    const size_t length = SequenceAt(text, i);
    i += length == 0 ? 1 : length;
  }
  return text.substr(0, i);
}

}  // namespace app
