// Jet engine — layer 8a: General (legacy) text keys (see general_legacy.h).
//
// A key has up to four parts. Inline: each character's letter weights, which alone decide the
// order of texts that differ in more than case, accents and punctuation marks. Accents: one byte
// per character (0x02 = none; two for the few letters whose table entry has two), written only
// up to the last real accent. Kana flags: two bits per Japanese kana. Unprintables: hyphens,
// apostrophes and control characters, which count only when everything else is equal, each
// with the position it stood at.
#include "data/jet/general_legacy.h"

#include <algorithm>
#include <cstring>

namespace jet {

namespace {

constexpr uint8_t kEndOfText = 0x01;
constexpr uint8_t kEndOfKey = 0x00;
constexpr uint8_t kNoAccent = 0x02;
constexpr uint8_t kUnprintableMidfix = 0x06;
constexpr uint16_t kUnprintablePositionFlag = 0x8000;
constexpr uint8_t kKanaFlagsStart = 0x80;
constexpr uint8_t kPlainKana = 3;  // trailing flags of this value are left out
constexpr uint8_t kKanaSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kKanaBeforeUnprintables = 0xFF;

// No character takes more than two accent slots.
constexpr size_t kMaxAccentSlots = kTextKeyMaxUnits * 2;
constexpr char16_t kSharpS = 0x00DF;

bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

char16_t KeyedUnits::Decode() {
  auto byteAt = [&](size_t i) { return static_cast<uint8_t>(text_[i]); };
  uint8_t first = byteAt(index_);
  if (first < 0x80) {
    ++index_;
    return first;
  }
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = length > 0 && first < 0xF5 && index_ + length <= text_.size();
  uint32_t cp = 0;
  if (valid) {
    cp = first & (0x7F >> length);
    for (size_t k = 1; k < length && valid; ++k) {
      valid = IsContinuation(byteAt(index_ + k));
      cp = (cp << 6) | (byteAt(index_ + k) & 0x3F);
    }
    valid = valid && cp >= kMinimum[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
  }
  if (!valid) {
    ++index_;
    exact_ = false;
    return 0xFFFD;
  }
  index_ += length;
  if (cp <= 0xFFFF) return static_cast<char16_t>(cp);
  cp -= 0x10000;
  pendingLow_ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return static_cast<char16_t>(0xD800 + (cp >> 10));
}

bool KeyedUnits::OnlySpacesFollow() const {
  size_t k = index_;
  size_t units = units_;
  while (k < text_.size() && units < kTextKeyMaxUnits && text_[k] == ' ') {
    ++k;
    ++units;
  }
  return k == text_.size() || units == kTextKeyMaxUnits;
}

bool KeyedUnits::NextDecoded(char16_t& unit) {
  if (units_ >= kTextKeyMaxUnits) return false;
  if (pendingLow_ != 0) {
    unit = pendingLow_;
    pendingLow_ = 0;
    ++units_;
    return true;
  }
  if (index_ >= text_.size()) return false;
  if (text_[index_] == ' ' && OnlySpacesFollow()) {
    index_ = text_.size();
    return false;
  }
  unit = Decode();
  ++units_;
  return true;
}

bool AppendLegacyTextKey(std::string_view utf8, bool ascending, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  uint8_t accents[kMaxAccentSlots];
  size_t accentCount = 0;  // accents[0, accentCount) are recorded
  // A combining mark before any letter has nothing to modify; it keeps its own byte in front.
  uint8_t leadingAccent = 0;
  bool hasLeadingAccent = false;
  struct Unprintable {
    uint16_t position;
    uint8_t code;
  };
  Unprintable unprintables[kTextKeyMaxUnits];
  size_t unprintableCount = 0;
  uint8_t kanaFlags[kTextKeyMaxUnits];
  size_t kanaCount = 0;

  size_t slot = 0;  // accent slots taken so far
  // A ß takes a second accent slot when the next letter has no accent of its own.
  bool sharpSPending = false;
  size_t position = 0;  // letter weights so far, where unprintable characters are recorded
  KeyedUnits units(utf8);
  char16_t unit;
  while (units.Next(unit)) {
    const LegacyCode& code = LegacyCodeOf(unit);
    switch (code.kind) {
      case LegacyClass::Ignored:
        break;
      case LegacyClass::Simple:
        out.insert(out.end(), code.bytes, code.bytes + code.inlineSize);
        position += code.weights;
        slot += sharpSPending ? 2 : 1;
        // ß is "ss" for the accents too, unless an accented letter follows it at once: Access
        // puts the accent of the ä of "großmärkte" after two slots for the ß, that of the à of
        // "ßà" after one (and Æ, Þ take one slot, also before a plain letter).
        sharpSPending = unit == kSharpS;
        break;
      case LegacyClass::International:
      case LegacyClass::Kana:
      case LegacyClass::Surrogate:
        if (sharpSPending && code.extraSize == 0) ++slot;
        sharpSPending = false;
        out.insert(out.end(), code.bytes, code.bytes + code.inlineSize);
        if (code.extraSize > 0) {
          std::fill(accents + accentCount, accents + slot, kNoAccent);
          std::memcpy(accents + slot, code.bytes + code.inlineSize, code.extraSize);
          accentCount = slot + code.extraSize;
        }
        slot += std::max<size_t>(1, code.extraSize);
        position += code.weights;
        if (code.kind == LegacyClass::Kana) kanaFlags[kanaCount++] = code.kanaFlag;
        break;
      case LegacyClass::Unprintable:
        unprintables[unprintableCount++] = {static_cast<uint16_t>(position), code.bytes[0]};
        break;
      case LegacyClass::Modifier:
        if (slot == 0) {
          leadingAccent = static_cast<uint8_t>(leadingAccent + code.bytes[0]);
          hasLeadingAccent = true;
        } else {
          std::fill(accents + accentCount, accents + slot, kNoAccent);
          accentCount = slot;
          accents[slot - 1] = static_cast<uint8_t>(accents[slot - 1] + code.bytes[0]);
        }
        break;
    }
  }
  out.push_back(kEndOfText);

  // Accent bytes up to the last one above "none"; a text without accents writes none at all.
  size_t accentsKept = accentCount;
  while (accentsKept > 0 && accents[accentsKept - 1] <= kNoAccent)
    --accentsKept;
  if (hasLeadingAccent && (accentsKept > 0 || leadingAccent > kNoAccent)) {
    out.push_back(leadingAccent);
  }
  out.insert(out.end(), accents, accents + accentsKept);

  if (kanaCount > 0 || unprintableCount > 0) {
    out.push_back(kEndOfText);
    out.push_back(kEndOfText);
    if (kanaCount > 0) {
      while (kanaCount > 0 && kanaFlags[kanaCount - 1] == kPlainKana)
        --kanaCount;
      // Three flags to a byte, first flag in the high bits, after a constant 0b10 prefix.
      for (size_t i = 0; i < kanaCount; i += 3) {
        uint8_t packed = kKanaFlagsStart;
        for (size_t k = 0; k < 3 && i + k < kanaCount; ++k)
          packed = static_cast<uint8_t>(packed | (kanaFlags[i + k] << (4 - 2 * k)));
        out.push_back(packed);
      }
      out.insert(out.end(), std::begin(kKanaSuffix), std::end(kKanaSuffix));
      if (unprintableCount > 0) out.push_back(kKanaBeforeUnprintables);
    }
    if (unprintableCount > 0) {
      out.push_back(kEndOfText);
      for (size_t i = 0; i < unprintableCount; ++i) {
        auto mark =
            static_cast<uint16_t>(kUnprintablePositionFlag | (7 + 4 * unprintables[i].position));
        out.push_back(static_cast<uint8_t>(mark >> 8));
        out.push_back(static_cast<uint8_t>(mark));
        out.push_back(kUnprintableMidfix);
        out.push_back(unprintables[i].code);
      }
    }
  }

  if (!ascending) {
    // Jet complements the key together with one end byte and then ends it once more.
    out.push_back(kEndOfKey);
    for (size_t i = start; i < out.size(); ++i)
      out[i] = static_cast<uint8_t>(~out[i]);
  }
  out.push_back(kEndOfKey);
  return units.exact();
}

bool IsSureLegacyUnit(char16_t unit) {
  const LegacyCode& code = LegacyCodeOf(unit);
  switch (code.kind) {
    case LegacyClass::Simple:
    case LegacyClass::International:
      return code.weights <= 1;
    case LegacyClass::Unprintable:
      return true;
    case LegacyClass::Ignored:
    case LegacyClass::Modifier:
    case LegacyClass::Kana:
    case LegacyClass::Surrogate:
      return false;
  }
  return false;
}

bool AppendLegacyLookupKey(std::string_view utf8, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  KeyedUnits units(utf8);
  size_t sureEnd = start;  // past the inline bytes of the last sure unit that is not a space
  char16_t unit;
  bool sure = true;
  while (units.Next(unit)) {
    if (!IsSureLegacyUnit(unit) || !units.exact()) {
      sure = false;
      break;
    }
    const LegacyCode& code = LegacyCodeOf(unit);
    if (code.kind == LegacyClass::Unprintable) continue;
    out.insert(out.end(), code.bytes, code.bytes + code.inlineSize);
    if (unit != u' ') sureEnd = out.size();
  }
  if (sure) {
    out.resize(start);
    return AppendLegacyTextKey(utf8, true, out);
  }
  // Spaces before an unsure unit might yet end the keyed part: leave them out too.
  out.resize(sureEnd);
  return false;
}

}  // namespace jet
