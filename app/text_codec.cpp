#include "app/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace app {

namespace {

// One conversion through iconv; bytes that cannot be converted are replaced by `replacement`
// (encoded in the target set) and skipped by `skip` input bytes.
std::string Convert(std::string_view input, const char* to, const char* from,
                    std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("text conversion not available: ") + from + " to " + to);
  }
  std::string out;
  out.reserve(input.size() * 2 + 4);
  std::string in(input);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one input character and go on.
      out.append(replacement);
      if (std::string_view(from) == "UTF-8") {
        // Skip the whole UTF-8 sequence of the character that does not fit.
        const auto lead = static_cast<unsigned char>(*inPtr);
        size_t length = 1;
        if (lead >= 0xF0) {
          length = 4;
        } else if (lead >= 0xE0) {
          length = 3;
        } else if (lead >= 0xC0) {
          length = 2;
        }
        if (length > inLeft) length = inLeft;
        // A broken sequence advances by one byte only.
        for (size_t i = 1; i < length; ++i) {
          if ((static_cast<unsigned char>(inPtr[i]) & 0xC0) != 0x80) {
            length = 1;
            break;
          }
        }
        inPtr += length;
        inLeft -= length;
      } else {
        ++inPtr;
        --inLeft;
      }
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned in 1252; show them as U+FFFD.
  return Convert(bytes, "UTF-8", "CP1252", "\xEF\xBF\xBD");
}

std::string Utf8ToCp1252(std::string_view text) {
  return Convert(text, "CP1252", "UTF-8", "?");
}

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

}  // namespace app
