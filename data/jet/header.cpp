// Jet engine — layer 2: the database header (see header.h).
#include "data/jet/header.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "data/jet/error.h"
#include "data/jet/rc4.h"
#include "data/jet/text.h"

namespace jet {

namespace {

constexpr size_t kVersionOffset = 0x14;
constexpr size_t kCodePageOffset = 0x3C;
constexpr size_t kEncodingKeyOffset = 0x3E;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kPasswordBytes = 40;
constexpr size_t kCollationOffset = 0x6E;
constexpr size_t kCollationVersionOffset = 0x71;
constexpr size_t kCreationDateOffset = 0x72;

// The password is additionally XORed with the creation date's whole day count.
std::array<uint8_t, 4> PasswordMask(double creationDate) {
  std::array<uint8_t, 4> mask{};
  if (std::isfinite(creationDate) && std::fabs(creationDate) < 2147483648.0) {
    auto days = static_cast<int32_t>(creationDate);  // truncates toward zero
    PutLe32(mask.data(), static_cast<uint32_t>(days));
  }
  return mask;
}

}  // namespace

void ToggleHeaderMask(std::span<uint8_t> page0) {
  static constexpr uint8_t kKey[] = {0xC7, 0xDA, 0x39, 0x6B};
  size_t end = std::min(page0.size(), kHeaderMaskEnd);
  if (end <= kHeaderMaskBegin) return;
  Rc4(kKey).Apply(page0.subspan(kHeaderMaskBegin, end - kHeaderMaskBegin));
}

std::string DescribeVersion(uint8_t version) {
  switch (version) {
    case 0:
      return "Jet 3 (Access 97)";
    case 1:
      return "Jet 4 (Access 2000-2003)";
    case 2:
      return "ACE 12 (Access 2007)";
    case 3:
      return "ACE 14 (Access 2010)";
    case 4:
      return "ACE 15 (Access 2013)";
    case 5:
      return "ACE 16 (Access 2016)";
    case 6:
      return "ACE 17 (Access 2019 and later)";
    default:
      break;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "unknown version byte 0x%02X", unsigned{version});
  return buf;
}

namespace {

constexpr char kJetId[] = "Standard Jet DB";
constexpr char kAceId[] = "Standard ACE DB";
constexpr char kMoneyId[] = "MSISAM Database";

}  // namespace

bool LooksLikeAccessDatabase(Bytes firstBytes) {
  if (firstBytes.size() < 20 || firstBytes[0] != 0x00) return false;
  return std::memcmp(firstBytes.data() + 4, kJetId, 16) == 0 ||
         std::memcmp(firstBytes.data() + 4, kAceId, 16) == 0;
}

DatabaseHeader DatabaseHeader::Decode(Bytes stored) {
  if (stored.empty()) {
    throw Error(Error::Kind::NotADatabase, "the file is empty, not a Microsoft Access database");
  }
  if (stored.size() < kHeaderMaskBegin || stored[0] != 0x00) {
    throw Error(Error::Kind::NotADatabase, "the file is not a Microsoft Access database");
  }
  auto engineIdIs = [&](const char* id) { return std::memcmp(stored.data() + 4, id, 16) == 0; };
  if (engineIdIs(kMoneyId)) {
    throw Error(Error::Kind::UnsupportedVersion,
                "unsupported database format: MSISAM (Microsoft Money); only Jet 4 (Access "
                "2000-2003 .mdb) databases can be read");
  }
  if (!engineIdIs(kJetId) && !engineIdIs(kAceId)) {
    throw Error(Error::Kind::NotADatabase, "the file is not a Microsoft Access database");
  }
  const uint8_t version = stored[kVersionOffset];
  if (version != 1) {
    throw Error(Error::Kind::UnsupportedVersion,
                "unsupported database format: " + DescribeVersion(version) +
                    "; only Jet 4 (Access 2000-2003 .mdb) databases can be read");
  }
  if (stored.size() < kPageSize) {
    ThrowCorrupt("the file ends inside its header page (" + std::to_string(stored.size()) +
                 " bytes; truncated?)");
  }

  DatabaseHeader header;
  std::memcpy(header.unmasked.data(), stored.data(), kPageSize);
  ToggleHeaderMask(header.unmasked);
  const uint8_t* p = header.unmasked.data();
  header.version = version;
  header.codePage = Le16(p + kCodePageOffset);
  header.encodingKey = Le32(p + kEncodingKeyOffset);
  header.collationLcid = Le16(p + kCollationOffset);
  header.collationVersion = p[kCollationVersionOffset];
  header.creationDate = LeDouble(p + kCreationDateOffset);

  std::array<uint8_t, 4> mask = PasswordMask(header.creationDate);
  for (size_t i = 0; i + 1 < kPasswordBytes; i += 2) {
    auto unit = static_cast<char16_t>((p[kPasswordOffset + i] ^ mask[i % 4]) |
                                      ((p[kPasswordOffset + i + 1] ^ mask[(i + 1) % 4]) << 8));
    if (unit == 0) break;
    header.password.push_back(unit);
  }
  return header;
}

std::array<uint8_t, kPageSize> DatabaseHeader::Encode() const {
  std::array<uint8_t, kPageSize> page = unmasked;
  uint8_t* p = page.data();
  p[kVersionOffset] = version;
  PutLe16(p + kCodePageOffset, codePage);
  PutLe32(p + kEncodingKeyOffset, encodingKey);
  PutLe16(p + kCollationOffset, collationLcid);
  p[kCollationVersionOffset] = collationVersion;
  uint64_t dateBits;
  std::memcpy(&dateBits, &creationDate, sizeof dateBits);
  PutLe64(p + kCreationDateOffset, dateBits);
  std::array<uint8_t, 4> mask = PasswordMask(creationDate);
  for (size_t i = 0; i < kPasswordBytes; i += 2) {
    char16_t unit = i / 2 < password.size() ? password[i / 2] : 0;
    p[kPasswordOffset + i] = static_cast<uint8_t>(unit & 0xFF) ^ mask[i % 4];
    p[kPasswordOffset + i + 1] = static_cast<uint8_t>(unit >> 8) ^ mask[(i + 1) % 4];
  }
  ToggleHeaderMask(page);
  return page;
}

bool DatabaseHeader::PasswordMatches(std::string_view utf8) const {
  if (password.empty()) return true;
  std::optional<std::u16string> given = Utf8ToUtf16(utf8);
  return given && *given == password;
}

void DatabaseHeader::CheckPassword(std::string_view utf8) const {
  if (PasswordMatches(utf8)) return;
  throw Error(Error::Kind::WrongPassword, utf8.empty()
                                              ? "the database has a password and none was given"
                                              : "the password is not correct");
}

}  // namespace jet
