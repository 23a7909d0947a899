// Jet engine — text codecs. Jet 4 keeps all text (names, Text and Memo values) as UTF-16LE,
// optionally in its "Unicode compression" form; the rest of the program speaks UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/bytes.h"

namespace jet {

// Appends UTF-16LE bytes as UTF-8. An odd trailing byte is ignored and unpaired surrogates become
// U+FFFD, so any byte string decodes.
void AppendUtf16LeAsUtf8(const uint8_t* data, size_t byteCount, std::string& out);

// Decodes a stored Text/Memo value: FF FE starts the compressed form, otherwise UTF-16LE.
void DecodeJetText(Bytes stored, std::string& out);
std::string DecodeJetText(Bytes stored);

// UTF-8 to UTF-16 code units; nullopt when the input is not valid UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// Encodes text the way Access and other Jet writers do: compressed (FF FE + one byte a character)
// only when allowed and the value has 3..1024 characters all in U+0001..U+00FF, UTF-16LE
// otherwise. Throws Error::NotSupported for invalid UTF-8.
std::vector<uint8_t> EncodeJetText(std::string_view utf8, bool allowCompression);

// ASCII-only case folding, the rule SQLite's NOCASE and our name lookups share.
std::string FoldAscii(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace jet
