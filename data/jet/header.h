// Jet engine — layer 2: the database header on page 0. Says whether a file is a Jet 4 database at
// all, whether its pages are encoded, and what its password is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/jet/bytes.h"
#include "data/jet/page_file.h"

namespace jet {

// First and one-past-last byte of page 0 hidden under the fixed RC4 mask.
inline constexpr size_t kHeaderMaskBegin = 0x18;
inline constexpr size_t kHeaderMaskEnd = 0x98;

// XORs the fixed-key RC4 stream over the masked region; applying it twice restores the bytes.
void ToggleHeaderMask(std::span<uint8_t> page0);

// True when the first bytes of a file carry an Access engine signature (Jet or ACE, any
// version): lets a caller choose this engine before opening. Needs at least 20 bytes.
bool LooksLikeAccessDatabase(Bytes firstBytes);

// The version byte at 0x14 named for people: "Jet 3 (Access 97)", "ACE 14 (Access 2010)", ... or
// "unknown version byte 0xNN".
std::string DescribeVersion(uint8_t version);

// Decoded fields of page 0, plus the whole unmasked image so a writer can change a field and
// keep every byte it does not understand. Plain value type; the Database owns one.
struct DatabaseHeader {
  // One byte: ACE files carry other bytes after it (an Access 2010 file has 03 01 00 00), which
  // belong to no known field and are kept as they are.
  uint8_t version = 0;
  uint16_t codePage = 0;
  uint32_t encodingKey = 0;  // non-zero: pages 1.. are RC4-encoded
  std::u16string password;   // empty: the database has no password
  uint16_t collationLcid = 0;
  uint8_t collationVersion = 0;
  double creationDate = 0;
  std::array<uint8_t, kPageSize> unmasked{};

  // `stored` is page 0 as read from the file (may be short for tiny files). Throws
  // NotADatabase, UnsupportedVersion (naming the version found) or Corrupt.
  static DatabaseHeader Decode(Bytes stored);

  // Page 0 as it must be stored for the current field values (mask and password mask applied).
  std::array<uint8_t, kPageSize> Encode() const;

  // Exact comparison in UTF-16 code units, as Jet does; a database without password accepts any.
  bool PasswordMatches(std::string_view utf8) const;
  // Throws WrongPassword unless PasswordMatches: a password that was not given and one that is
  // not correct get different messages, and neither message holds a password.
  void CheckPassword(std::string_view utf8) const;
};

}  // namespace jet
