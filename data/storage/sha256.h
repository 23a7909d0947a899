// SHA-256 and PBKDF2-HMAC-SHA256, enough to keep a database password as a salted hash.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace data::sqlite {

using Digest = std::array<uint8_t, 32>;

Digest Sha256(const uint8_t* bytes, size_t length);
Digest HmacSha256(const std::vector<uint8_t>& key, const uint8_t* message, size_t length);
// PBKDF2 with HMAC-SHA256, one block of output (32 bytes).
Digest Pbkdf2Sha256(std::string_view password, const std::vector<uint8_t>& salt,
                    uint32_t iterations);

}  // namespace data::sqlite
