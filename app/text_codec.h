// Names matched without regard to case, as the system matches section, key, column and file
// names. (Text in the system's 8-bit code page is converted by the platform seam:
// platform::AnsiToUtf8 and platform::Utf8ToAnsi.) And the encodings a text file written by a user
// may come in, for files such as the settings file that are read and written back as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// Case folding of ASCII letters, for names matched without regard to case.
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// How the bytes of a text file stand for its characters.
enum class TextEncoding {
  kAnsi,     // the system's 8-bit code page (platform::AnsiToUtf8)
  kUtf8,     // UTF-8 without a byte order mark
  kUtf8Bom,  // UTF-8 after the mark EF BB BF
  kUtf16Le,  // UTF-16, low byte first, after the mark FF FE
  kUtf16Be,  // UTF-16, high byte first, after the mark FE FF
};

// The encoding of a text file's bytes: UTF-16 or UTF-8 by its byte order mark; without a mark,
// UTF-8 when the bytes are valid UTF-8 holding at least one character beyond ASCII; else the
// system's code page (plain ASCII reads the same either way).
TextEncoding DetectEncoding(std::string_view bytes);

// The characters of a file's bytes in `encoding`, the byte order mark left out: UTF-8 for the
// Unicode encodings, the bytes as they are for kAnsi. A half of a UTF-16 surrogate pair standing
// alone keeps its place (as the three bytes UTF-8 would give its number), and a UTF-8 file's
// bytes are taken as they are, so that EncodeText gives back the bytes read; a last odd byte of
// UTF-16 is no character and is dropped.
std::string DecodeText(std::string_view bytes, TextEncoding encoding);
// The bytes of `text` (as DecodeText gives it) in `encoding`, byte order mark included.
std::string EncodeText(std::string_view text, TextEncoding encoding);

bool IsValidUtf8(std::string_view text);
// `text` with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// The first `characters` characters of valid UTF-8 `text` (all of it when it holds fewer).
std::string_view FirstCharacters(std::string_view text, size_t characters);

}  // namespace app
