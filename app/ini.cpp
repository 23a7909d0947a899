#include "app/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/text_codec.h"

namespace app {

namespace {

constexpr size_t kBufferCharacters = 1024;

struct IniFile {
  std::vector<std::string> lines;
  std::string newline = "\r\n";
  bool existed = false;
  bool unreadable = false;  // there, but its content could not be read
};

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

IniFile Load(const std::string& path) {
  IniFile file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    file.unreadable = std::filesystem::exists(path, ec) || static_cast<bool>(ec);
    return file;
  }
  file.existed = true;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string content = buffer.str();
  if (content.find("\r\n") == std::string::npos && content.find('\n') != std::string::npos) {
    file.newline = "\n";
  }
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    file.lines.push_back(line);
    start = end + 1;
  }
  return file;
}

// If line is a section header, returns its name.
std::optional<std::string> SectionName(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  const size_t close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

// If line is a key line, returns its key and raw value.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const size_t eq = trimmed.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return std::make_pair(Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1)));
}

// Index range [begin, end) of the lines of the first section with this name (begin = header).
std::optional<std::pair<size_t, size_t>> FindSection(const IniFile& file,
                                                     const std::string& section) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const auto name = SectionName(file.lines[i]);
    if (!name || !EqualsIgnoreAsciiCase(*name, section)) continue;
    size_t end = i + 1;
    while (end < file.lines.size() && !SectionName(file.lines[end]))
      ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

// The file that a write lands in: the settings file, or the file at the end of its chain of
// symbolic links, so that a settings file kept elsewhere and linked beside the program stays
// where it is and the link stays a link. nullopt for a loop of links.
std::optional<std::filesystem::path> WriteTarget(const std::string& filePath) {
  namespace fs = std::filesystem;
  fs::path target = filePath;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) return std::nullopt;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return std::nullopt;
}

bool WriteAll(int descriptor, const std::string& content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<size_t>(count);
  }
  return true;
}

// Replaces the content of target as one step: the new content goes to a temporary file beside it,
// which takes the old file's permission bits and owner and is then renamed over it, so that a
// failed write never leaves the shared settings file half-written. The settings file holds the
// company database password: the temporary is private to its owner until it has the old file's
// mode, and a file that was private stays private.
bool ReplaceFileContent(const std::filesystem::path& target, const std::string& content) {
  struct stat original {};
  const bool existed = ::stat(target.c_str(), &original) == 0;
  if (!existed && errno != ENOENT) return false;
  if (existed && !S_ISREG(original.st_mode)) return false;

  std::string temporary = target.string() + ".yc-XXXXXX";
  const int descriptor = ::mkstemp(temporary.data());  // created with mode 0600
  if (descriptor < 0) return false;
  bool ok = WriteAll(descriptor, content);
  if (ok && existed) {
    // Only the superuser may give a file to another user; anyone else keeps their own ownership
    // and, where allowed, the old group. The mode is kept either way.
    if (::fchown(descriptor, original.st_uid, original.st_gid) != 0 &&
        ::fchown(descriptor, static_cast<uid_t>(-1), original.st_gid) != 0) {
      // The file stays the writer's own.
    }
  }
  if (ok) {
    mode_t mode = original.st_mode & 07777;
    if (!existed) {
      // A new file gets what any program's new file gets: read and write for all, less the umask.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ok = ::fchmod(descriptor, mode) == 0;
  }
  ok = ok && ::fsync(descriptor) == 0;
  ok = ::close(descriptor) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

std::string StripQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string Read_INI_Value(const std::string& filePath, const std::string& section,
                           const std::optional<std::string>& key, const std::string& defaultValue) {
  const IniFile file = Load(filePath);
  const std::string sectionBytes = Utf8ToCp1252(section);
  const auto range = FindSection(file, sectionBytes);
  std::string result;  // in the file's bytes
  if (!key) {
    // The key names of the section, each terminated by a NUL; the reader's count leaves out
    // the terminator of the last one.
    std::string names;
    if (range) {
      for (size_t i = range->first + 1; i < range->second; ++i) {
        if (const auto kv = KeyValue(file.lines[i])) {
          names += kv->first;
          names.push_back('\0');
        }
      }
    }
    if (names.size() > kBufferCharacters - 1) names.resize(kBufferCharacters - 1);
    if (!names.empty() && names.back() == '\0') names.pop_back();
    return Cp1252ToUtf8(names);
  }
  bool found = false;
  if (range) {
    const std::string keyBytes = Utf8ToCp1252(*key);
    for (size_t i = range->first + 1; i < range->second && !found; ++i) {
      if (const auto kv = KeyValue(file.lines[i]);
          kv && EqualsIgnoreAsciiCase(kv->first, keyBytes)) {
        result = StripQuotes(kv->second);
        found = true;
      }
    }
  }
  if (!found) result = Trim(Utf8ToCp1252(defaultValue));
  if (result.size() > kBufferCharacters - 1) result.resize(kBufferCharacters - 1);
  return Cp1252ToUtf8(result);
}

bool Write_INI_Value(const std::string& filePath, const std::string& section,
                     const std::string& key, const std::string& value) {
  IniFile file = Load(filePath);
  // Writing what could not be read would drop the product's other settings.
  if (file.unreadable) return false;
  const std::string sectionBytes = Utf8ToCp1252(section);
  const std::string keyBytes = Utf8ToCp1252(key);
  const std::string entry = keyBytes + "=" + Utf8ToCp1252(value);
  // A trailing empty element stands for the file's final newline.
  if (!file.lines.empty() && file.lines.back().empty()) file.lines.pop_back();

  if (const auto range = FindSection(file, sectionBytes)) {
    size_t lastEntry = range->first;
    bool replaced = false;
    for (size_t i = range->first + 1; i < range->second; ++i) {
      if (const auto kv = KeyValue(file.lines[i])) {
        if (EqualsIgnoreAsciiCase(kv->first, keyBytes)) {
          file.lines[i] = entry;
          replaced = true;
          break;
        }
        lastEntry = i;
      }
    }
    if (!replaced) {
      file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
    }
  } else {
    file.lines.push_back("[" + sectionBytes + "]");
    file.lines.push_back(entry);
  }

  std::string content;
  for (const std::string& line : file.lines)
    content += line + file.newline;

  const std::optional<std::filesystem::path> target = WriteTarget(filePath);
  return target && ReplaceFileContent(*target, content);
}

}  // namespace app
