#include "app/ini.h"

#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "app/text_codec.h"
#include "platform/os.h"

namespace app {

namespace {

constexpr size_t kBufferCharacters = 1024;

// The settings file as it is held between reading and writing: its lines in the file's own 8-bit
// bytes when it is in the system's code page (so that bytes the code page leaves unassigned are
// written back as they were), else in UTF-8. A missing file is written as the system's own
// reader-writer writes it: code page and CRLF.
struct IniFile {
  std::vector<std::string> lines;
  std::string newline = "\r\n";
  TextEncoding encoding = TextEncoding::kAnsi;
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

// The seam opens only regular files: a pipe or a device named so is refused at once (and counts
// as unreadable) instead of holding up start-up.
IniFile Load(const std::string& path) {
  IniFile file;
  std::unique_ptr<platform::File> in;
  if (const platform::Status status = platform::Env::Get().Open(
          path, platform::Access::kRead, platform::Creation::kOpenExisting, &in)) {
    file.unreadable = !platform::Is(status, std::errc::no_such_file_or_directory) &&
                      !platform::Is(status, std::errc::not_a_directory);
    return file;
  }
  std::string read;
  if (platform::ReadWholeFile(*in, &read)) {
    file.unreadable = true;
    return file;
  }
  file.existed = true;
  file.encoding = DetectEncoding(read);
  const std::string content = DecodeText(read, file.encoding);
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

// Program text (UTF-8) in the form the file's lines are held in, and back.
std::string ToFileText(const IniFile& file, const std::string& text) {
  return file.encoding == TextEncoding::kAnsi ? platform::Utf8ToAnsi(text) : text;
}

// What the reader's buffer of kBufferCharacters holds of `text` (in the lines' form), less its
// terminator: bytes of the code page, whole characters of Unicode. Unicode comes out valid UTF-8.
std::string CutToBuffer(const IniFile& file, std::string text) {
  constexpr size_t kLimit = kBufferCharacters - 1;
  if (file.encoding == TextEncoding::kAnsi) {
    if (text.size() > kLimit) text.resize(kLimit);
    return text;
  }
  return std::string(FirstCharacters(ValidUtf8(text), kLimit));
}

std::string ToProgramText(const IniFile& file, const std::string& text) {
  return file.encoding == TextEncoding::kAnsi ? platform::AnsiToUtf8(text) : text;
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
std::optional<std::string> WriteTarget(const std::string& filePath) {
  std::string target;
  if (platform::Env::Get().ResolveLinks(filePath, &target)) return std::nullopt;
  return target;
}

// The name of a write's temporary file: the name of the file it replaces, kTemporaryMark and
// kTemporaryLetters characters of kLetters.
constexpr std::string_view kTemporaryMark = ".yc-";
constexpr size_t kTemporaryLetters = 6;
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTemporaryName(std::string_view name, std::string_view fileName) {
  if (name.size() != fileName.size() + kTemporaryMark.size() + kTemporaryLetters) return false;
  if (!name.starts_with(fileName)) return false;
  name.remove_prefix(fileName.size());
  if (!name.starts_with(kTemporaryMark)) return false;
  name.remove_prefix(kTemporaryMark.size());
  return name.find_first_not_of(kLetters) == std::string_view::npos;
}

// A new file beside `target`, "<target>.yc-" and six letters or digits, created only when the name
// is free.
std::unique_ptr<platform::File> CreateTemporary(const std::string& target,
                                                platform::Creation creation,
                                                std::string* temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = target + std::string(kTemporaryMark);
    for (size_t i = 0; i < kTemporaryLetters; ++i)
      temporary->push_back(kLetters[random() % kLetters.size()]);
    std::unique_ptr<platform::File> file;
    const platform::Status status =
        platform::Env::Get().Open(*temporary, platform::Access::kReadWrite, creation, &file);
    if (!status) return file;
    if (!platform::Is(status, std::errc::file_exists)) break;
  }
  return nullptr;
}

// Replaces the content of target as one step: the new content goes to a temporary file beside it,
// which takes the old file's permission bits and owner and is then renamed over it, so that a
// failed write never leaves the shared settings file half-written. The settings file holds the
// company database password: the temporary is private to its owner until it has the old file's
// mode, and a file that was private stays private.
bool ReplaceFileContent(const std::string& target, const std::string& content) {
  platform::Env& env = platform::Env::Get();
  platform::FileInfo original;
  if (env.Stat(target, &original)) return false;
  const bool existed = original.kind != platform::FileKind::kMissing;
  if (existed && original.kind != platform::FileKind::kRegular) return false;

  // A file that is there lends the temporary its permissions (mode, owner and group as far as
  // this user may, access control list), and until then the temporary is its owner's only. A
  // new file gets what any program's new file gets.
  std::string temporary;
  std::unique_ptr<platform::File> file = CreateTemporary(
      target, existed ? platform::Creation::kCreateNewPrivate : platform::Creation::kCreateNew,
      &temporary);
  if (!file) return false;
  bool ok = !file->WriteAt(
      0, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  if (ok && existed) ok = !env.CopyPermissions(target, *file);
  ok = ok && !file->Sync();
  file.reset();
  ok = ok && !env.RenameReplace(temporary, target);
  if (!ok) env.Remove(temporary);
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
  const auto range = FindSection(file, ToFileText(file, section));
  std::string result;  // in the form of the file's lines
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
    names = CutToBuffer(file, std::move(names));
    if (!names.empty() && names.back() == '\0') names.pop_back();
    return ToProgramText(file, names);
  }
  bool found = false;
  if (range) {
    const std::string keyText = ToFileText(file, *key);
    for (size_t i = range->first + 1; i < range->second && !found; ++i) {
      if (const auto kv = KeyValue(file.lines[i]);
          kv && EqualsIgnoreAsciiCase(kv->first, keyText)) {
        result = StripQuotes(kv->second);
        found = true;
      }
    }
  }
  if (!found) result = Trim(ToFileText(file, defaultValue));
  return ToProgramText(file, CutToBuffer(file, std::move(result)));
}

bool Write_INI_Value(const std::string& filePath, const std::string& section,
                     const std::string& key, const std::string& value) {
  IniFile file = Load(filePath);
  // Writing what could not be read would drop the product's other settings.
  if (file.unreadable) return false;
  // The new lines are in the file's own encoding: characters the code page cannot hold become
  // '?' in a file in the code page.
  const std::string sectionText = ToFileText(file, section);
  const std::string keyText = ToFileText(file, key);
  const std::string entry = keyText + "=" + ToFileText(file, value);
  // A trailing empty element stands for the file's final newline.
  if (!file.lines.empty() && file.lines.back().empty()) file.lines.pop_back();

  if (const auto range = FindSection(file, sectionText)) {
    size_t lastEntry = range->first;
    bool replaced = false;
    for (size_t i = range->first + 1; i < range->second; ++i) {
      if (const auto kv = KeyValue(file.lines[i])) {
        if (EqualsIgnoreAsciiCase(kv->first, keyText)) {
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
    file.lines.push_back("[" + sectionText + "]");
    file.lines.push_back(entry);
  }

  std::string text;
  for (const std::string& line : file.lines)
    text += line + file.newline;

  const std::optional<std::string> target = WriteTarget(filePath);
  return target && ReplaceFileContent(*target, EncodeText(text, file.encoding));
}

void RemoveLeftoverTemporaries(const std::string& filePath) {
  platform::Env& env = platform::Env::Get();
  // Writes go to the file at the end of the settings file's links: a temporary is made beside it.
  std::vector<std::string> files = {filePath};
  if (const std::optional<std::string> target = WriteTarget(filePath);
      target && *target != filePath) {
    files.push_back(*target);
  }
  for (const std::string& file : files) {
    const std::string folder = platform::FolderOf(file);
    const std::string name = platform::NameOf(file);
    std::vector<platform::FolderEntry> entries;
    if (env.ListFolder(folder.empty() ? "." : folder, &entries)) continue;
    for (const platform::FolderEntry& entry : entries) {
      if (entry.kind != platform::FileKind::kRegular || !IsTemporaryName(entry.name, name))
        continue;
      env.Remove(folder.empty() ? entry.name : platform::JoinPath(folder, entry.name));
    }
  }
}

}  // namespace app
