// Jet engine — the JETGENERAL collation (see collation.h).
#include "data/jet/collation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "data/jet/error.h"
#include "data/jet/general_legacy.h"

namespace jet {

namespace {

// The inline part of a text's key, byte by byte, without building the key.
class InlineBytes {
 public:
  InlineBytes(std::string_view text, size_t asciiBytes) : units_(text, asciiBytes) {}

  // The next inline byte; -1 after the last.
  int Next() {
    while (next_ == end_) {
      char16_t unit;
      if (!units_.Next(unit)) return -1;
      const LegacyCode& code = LegacyCodeOf(unit);
      if (code.kind == LegacyClass::Simple || code.kind == LegacyClass::International ||
          code.kind == LegacyClass::Kana || code.kind == LegacyClass::Surrogate) {
        next_ = code.bytes;
        end_ = code.bytes + code.inlineSize;
      }
    }
    return *next_++;
  }

 private:
  KeyedUnits units_;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
};

int CompareBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t common = std::min(a.size(), b.size());
  int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Texts whose letters agree: the accent, kana and unprintable parts decide. The buffers live on
// so that sorting allocates only once per thread.
int CompareWholeKeys(std::string_view a, std::string_view b) {
  thread_local std::vector<uint8_t> keyA;
  thread_local std::vector<uint8_t> keyB;
  keyA.clear();
  keyB.clear();
  AppendLegacyTextKey(a, true, keyA);
  AppendLegacyTextKey(b, true, keyB);
  return CompareBytes(keyA, keyB);
}

int CollationCallback(void*, int sizeA, const void* a, int sizeB, const void* b) {
  std::string_view textA(static_cast<const char*>(a), static_cast<size_t>(sizeA));
  std::string_view textB(static_cast<const char*>(b), static_cast<size_t>(sizeB));
  try {
    return CompareJetText(textA, textB);
  } catch (const std::bad_alloc&) {
    // SQLite cannot take an exception; without memory for the keys, order by the bytes.
    return textA.compare(textB);
  }
}

}  // namespace

int CompareJetText(std::string_view a, std::string_view b) {
  // Neighbours in a sort often share their beginning. Shared ASCII gives the same inline bytes,
  // except for spaces that end one text's keyed part, so those stay in.
  size_t shared = 0;
  size_t limit = std::min(a.size(), b.size());
  while (shared < limit && a[shared] == b[shared] && static_cast<uint8_t>(a[shared]) < 0x80)
    ++shared;
  while (shared > 0 && a[shared - 1] == ' ')
    --shared;
  // Most texts differ in their letters: the first inline byte that differs decides, as it would
  // in the keys, where the inline part ends with 0x01, below every inline byte.
  InlineBytes inlineA(a, shared);
  InlineBytes inlineB(b, shared);
  while (true) {
    int x = inlineA.Next();
    int y = inlineB.Next();
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) break;
  }
  return CompareWholeKeys(a, b);
}

void RegisterJetCollation(sqlite3* db) {
  int rc = sqlite3_create_collation_v2(db, kJetCollationName, SQLITE_UTF8, nullptr,
                                       CollationCallback, nullptr);
  if (rc != SQLITE_OK) {
    throw Error(Error::Kind::NotSupported, std::string("cannot register the ") + kJetCollationName +
                                               " collation: " + sqlite3_errstr(rc));
  }
}

}  // namespace jet
