// Jet engine — layer 8a: text keys in the General (legacy) sort order, the order of Jet 4 text
// columns with collation LCID 0x0409 version 0 (Access 2000-2007). index_key.* puts these bytes
// behind the flag byte of an index entry; collation.* compares texts by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace jet {

// How a UTF-16 code unit contributes to a key (the letters are the code table's classes).
enum class LegacyClass : uint8_t {
  Ignored = 0,        // X: adds nothing (NUL, unassigned and many rarely used code points)
  Simple = 1,         // S: inline bytes only
  International = 2,  // I: inline bytes of the base letter, accent bytes in the extra section
  Unprintable = 3,    // U: nothing inline; listed with its position after the text (' - controls)
  Modifier = 4,       // P: raises the accent byte of the preceding letter
  Kana = 5,           // Z: inline bytes, optional accent byte, and a two-bit kana flag
  Surrogate = 6,      // half of a character beyond U+FFFF: keyed like International
};

// One code unit's entry. `bytes` holds the inline bytes followed by the extra (accent) bytes;
// for Unprintable its code and for Modifier the amount it adds are bytes[0].
struct LegacyCode {
  LegacyClass kind = LegacyClass::Ignored;
  uint8_t inlineSize = 0;  // 0..4
  // Accent bytes, 0..2. A character with inline bytes takes this many accent slots, at least one.
  uint8_t extraSize = 0;
  // Letter weights in the inline bytes: a weight is one byte (letters, digits, most ASCII
  // punctuation) or a lead byte and its second (symbols, Greek, Cyrillic, CJK ...). Unprintable
  // characters are recorded at the number of weights before them, so ß (`6B 6B`), Æ (`4A 51`)
  // and Þ (`6D 57`) count two there, as in Access's files, while in the accent part they take
  // one slot like any other letter.
  uint8_t weights = 0;
  uint8_t kanaFlag = 0;  // Kana: 2 (small kana and the like) or 3
  uint8_t bytes[4] = {0, 0, 0, 0};
};

namespace detail {
// One entry per UTF-16 code unit, generated from general_legacy_codes.tsv.
extern const LegacyCode kLegacyCodes[0x10000];
}  // namespace detail

// The entry of one UTF-16 code unit. Surrogate code units (U+D800-U+DFFF) are not lines of the
// code table; the generator gives each one weight and one accent slot, as Access keys them.
inline const LegacyCode& LegacyCodeOf(char16_t unit) {
  return detail::kLegacyCodes[unit];
}

// Jet keys only this many UTF-16 code units of a text (a Text column's maximum); Memo values
// are keyed by their beginning.
inline constexpr size_t kTextKeyMaxUnits = 255;

// Walks the UTF-16 code units Jet keys from UTF-8 text: at most the first 255, without the
// spaces that end them. A character beyond U+FFFF gives its two surrogate units, as Jet stores
// it; a byte that is not UTF-8 gives U+FFFD (keyed as nothing) and makes the walk inexact: Jet
// never holds such text. Borrows the text.
class KeyedUnits {
 public:
  explicit KeyedUnits(std::string_view utf8) : text_(utf8) {}
  // Starts after the first `asciiBytes` bytes, which must be ASCII: a caller that compares two
  // texts skips what they share.
  KeyedUnits(std::string_view utf8, size_t asciiBytes)
      : text_(utf8), index_(asciiBytes), units_(asciiBytes) {}

  // The next keyed unit; false after the last.
  bool Next(char16_t& unit) {
    // Plain ASCII other than a space (which may start the trailing run) needs no decoding.
    if (units_ < kTextKeyMaxUnits && pendingLow_ == 0 && index_ < text_.size()) {
      auto byte = static_cast<uint8_t>(text_[index_]);
      if (byte < 0x80 && byte != ' ') {
        ++index_;
        ++units_;
        unit = byte;
        return true;
      }
    }
    return NextDecoded(unit);
  }
  // No invalid UTF-8 among the units walked so far.
  bool exact() const { return exact_; }

 private:
  bool NextDecoded(char16_t& unit);
  char16_t Decode();
  bool OnlySpacesFollow() const;

  std::string_view text_;
  size_t index_ = 0;
  size_t units_ = 0;
  char16_t pendingLow_ = 0;
  bool exact_ = true;
};

// Appends the key bytes Jet stores for a non-NULL text after the 0x7F/0x80 flag byte (the flag
// itself is not written): inline weights, 0x01, accent bytes, unprintable positions and kana
// flags, 0x00; for a descending column all of it complemented and followed by another 0x00.
// Only the first 255 UTF-16 code units count, and trailing spaces among them are dropped.
//
// Returns false when the keyed part holds bytes that are not UTF-8, which no Jet text can hold.
// They are left out of `out`, which then still orders texts consistently (the collation relies
// on that) but is not a key an Access-made index holds.
bool AppendLegacyTextKey(std::string_view utf8, bool ascending, std::vector<uint8_t>& out);

// Whether Access's own files confirm how this unit is keyed wherever it stands. Not so for the
// classes the code table marks as special — combining marks, kana, ignored code points,
// surrogates — nor for letters that expand to several (ß, Æ, Þ, Ĳ, ligatures):
// their codes come from another library's tables, and how Access counts them among their
// neighbours is known only for the cases its files show (see AppendLegacyTextKey's ß).
bool IsSureLegacyUnit(char16_t unit);

// For an ascending index lookup: appends the key AppendLegacyTextKey makes and returns true when
// every keyed unit is sure (and the text is UTF-8). Otherwise appends only the inline bytes of
// the units before the first unsure one, without the spaces that end them, and returns false:
// every key Access may have stored for this text, or for any text equal to it in the General
// order, starts with those bytes, so the index narrows the search and a comparison decides.
bool AppendLegacyLookupKey(std::string_view utf8, std::vector<uint8_t>& out);

}  // namespace jet
