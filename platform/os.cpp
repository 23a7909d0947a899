// The portable part of the platform seam (see os.h): error texts, path strings, the Env that is
// installed, and the Windows-1252 table.
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/os.h"
#include "platform/windows_1252.h"

namespace platform {

std::string ErrorText(Status status) {
  if (!status) return {};
  std::string text = SystemErrorMessage(status);
  // Windows' texts end in ".\r\n"; inside a sentence the text has neither.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
    text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // "No space left on device" reads "no space left on device" inside a sentence; an acronym
  // keeps its capitals.
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) != 0 &&
      !(text.size() > 1 && std::isupper(static_cast<unsigned char>(text[1])) != 0)) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

bool Is(Status status, std::errc condition) {
  return static_cast<bool>(status) && status == std::make_error_condition(condition);
}

bool IsDiskFull(Status status) {
  if (Is(status, std::errc::no_space_on_device)) return true;
#ifdef EDQUOT
  return status == ErrnoStatus(EDQUOT);
#else
  return false;
#endif
}

namespace {

bool IsDriveLetter(std::string_view path, size_t at) {
  return path.size() >= at + 2 && std::isalpha(static_cast<unsigned char>(path[at])) != 0 &&
         path[at + 1] == ':';
}

// Where the separator after the component that starts at `at` is (or the path's end).
size_t ComponentEnd(std::string_view path, size_t at) {
  while (at < path.size() && !IsSeparator(path[at]))
    ++at;
  return at;
}

// The length of the root `path` starts with (see os.h); 0 for a relative path.
size_t RootLength(std::string_view path) {
  const bool startsWithSeparator = !path.empty() && IsSeparator(path[0]);
  if (Separator() != '\\') return startsWithSeparator ? 1 : 0;
  const auto withSeparator = [&](size_t end) {
    return end < path.size() && IsSeparator(path[end]) ? end + 1 : end;
  };
  if (IsDriveLetter(path, 0)) return withSeparator(2);
  if (!(startsWithSeparator && path.size() >= 2 && IsSeparator(path[1]))) {
    return startsWithSeparator ? 1 : 0;
  }
  size_t server = 2;
  // The long-path and device forms: \\?\C:\, \\?\UNC\server\share\, \\.\PIPE\ and the like.
  if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
    if (IsDriveLetter(path, 4)) return withSeparator(6);
    const std::string_view unc = path.substr(4, 4);
    if (unc.size() == 4 && (unc[0] == 'U' || unc[0] == 'u') && (unc[1] == 'N' || unc[1] == 'n') &&
        (unc[2] == 'C' || unc[2] == 'c') && IsSeparator(unc[3])) {
      server = 8;
    } else {
      return withSeparator(ComponentEnd(path, 4));
    }
  }
  // A share, \\server\share\ (a server's name alone counts as a root too).
  const size_t serverEnd = ComponentEnd(path, server);
  if (serverEnd == path.size()) return serverEnd;
  return withSeparator(ComponentEnd(path, serverEnd + 1));
}

// Where the name part of `path` begins: after its last separator, never inside its root.
size_t NameStart(std::string_view path) {
  const size_t root = RootLength(path);
  for (size_t i = path.size(); i > root; --i) {
    if (IsSeparator(path[i - 1])) return i;
  }
  return root;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // "C:" names the current folder of drive C: "C:x" is in it, "C:\x" at the drive's root.
  const bool driveAlone = Separator() == '\\' && path.size() == 2 && IsDriveLetter(path, 0);
  if (path.empty() || (!IsSeparator(path.back()) && !driveAlone)) path.push_back(Separator());
  path.append(name);
  return path;
}

std::string FolderOf(std::string_view path) {
  const size_t root = RootLength(path);
  const size_t start = NameStart(path);
  if (start <= root) return std::string(path.substr(0, root));
  // The separator before the name goes (start > root: there is one, at or after the root).
  return std::string(path.substr(0, start - 1));
}

std::string NameOf(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string PathIgnoringCase(const std::string& path) {
  Env& env = Env::Get();
  FileInfo info;
  // Whatever carries the exact name wins, and so does a path that cannot be looked at: the
  // caller's own open or look then reports why.
  if (env.Stat(path, &info) || info.kind != FileKind::kMissing) return path;
  const std::string name = NameOf(path);
  if (name.empty()) return path;
  const std::string folder = FolderOf(path);
  std::vector<FolderEntry> entries;
  if (env.ListFolder(folder.empty() ? "." : folder, &entries)) return path;
  const std::string* found = nullptr;
  for (const FolderEntry& entry : entries) {
    if (EqualsIgnoringAsciiCase(entry.name, name) && (found == nullptr || entry.name < *found)) {
      found = &entry.name;
    }
  }
  if (found == nullptr) return path;
  return folder.empty() ? *found : JoinPath(folder, *found);
}

namespace {
Env* gInstalled = nullptr;
}  // namespace

Env& Env::Get() {
  return gInstalled ? *gInstalled : System();
}

void Env::Install(Env* env) {
  gInstalled = env;
}

// --- Windows-1252 ------------------------------------------------------------------------------

namespace {

constexpr char32_t kUnassigned = 0xFFFD;

// Bytes 0x80 to 0x9F; 0xA0 to 0xFF are U+00A0 to U+00FF.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC,      kUnassigned, 0x201A, 0x0192, 0x201E, 0x2026,      0x2020, 0x2021,
    0x02C6,      0x2030,      0x0160, 0x2039, 0x0152, kUnassigned, 0x017D, kUnassigned,
    kUnassigned, 0x2018,      0x2019, 0x201C, 0x201D, 0x2022,      0x2013, 0x2014,
    0x02DC,      0x2122,      0x0161, 0x203A, 0x0153, kUnassigned, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The 1252 byte of a character; 0 when 1252 has none.
uint8_t ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c && c != kUnassigned) return static_cast<uint8_t>(0x80 + i);
  }
  return 0;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
  }
  return out;
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > text.size() - i) length = text.size() - i;
    // A sequence broken by a byte that does not continue it counts as its lead byte alone.
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    char32_t c = 0;
    bool valid = false;
    if (length == 2 && lead < 0xE0) {
      c = (char32_t{lead} & 0x1F) << 6 | (static_cast<uint8_t>(text[i + 1]) & 0x3F);
      valid = c >= 0x80;
    } else if (length == 3 && lead < 0xF0) {
      c = (char32_t{lead} & 0x0F) << 12 | (static_cast<uint8_t>(text[i + 1]) & 0x3F) << 6 |
          (static_cast<uint8_t>(text[i + 2]) & 0x3F);
      valid = c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
    } else if (length == 4 && lead < 0xF8) {
      c = (char32_t{lead} & 0x07) << 18 | (static_cast<uint8_t>(text[i + 1]) & 0x3F) << 12 |
          (static_cast<uint8_t>(text[i + 2]) & 0x3F) << 6 |
          (static_cast<uint8_t>(text[i + 3]) & 0x3F);
      valid = c >= 0x10000 && c <= 0x10FFFF;
    }
    const uint8_t byte = valid ? ByteOf(c) : 0;
    out.push_back(byte != 0 ? static_cast<char>(byte) : '?');
    i += length;
  }
  return out;
}

Status CopyThroughMemory(File& from, File& to) {
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    if (Status status = from.ReadAt(offset, buffer, &got)) return status;
    if (got == 0) return {};
    if (Status status = to.WriteAt(offset, std::span(buffer.data(), got))) return status;
    offset += got;
  }
}

Status ReadWholeFile(File& file, std::string* content) {
  content->clear();
  std::vector<uint8_t> chunk(64 * 1024);
  for (;;) {
    size_t got = 0;
    if (Status status = file.ReadAt(content->size(), chunk, &got)) return status;
    if (got == 0) return {};
    content->append(reinterpret_cast<const char*>(chunk.data()), got);
  }
}

}  // namespace platform
