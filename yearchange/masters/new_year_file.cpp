// The new-year file under construction (see new_year_file.h). Relies on the file operations of
// file_copy.h and the platform seam (folder listing, removal) and on the random device for the
// temporary names.
#include "yearchange/masters/new_year_file.h"

#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "data/storage/storage.h"
#include "platform/os.h"
#include "yearchange/masters/file_copy.h"

namespace yearchange {

namespace {

// The markers of this program's temporary names, the new one and that of earlier versions.
constexpr std::string_view kTemporaryMarkers[] = {".yc-new-", ".yc-copy-"};
constexpr size_t kTagDigits = 16;

std::string RandomTag() {
  std::random_device device;
  char tag[kTagDigits + 1];
  std::snprintf(tag, sizeof(tag), "%08x%08x", device(), device());
  return tag;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The name without a companion's suffix; the name itself when it has none.
std::string_view WithoutCompanionSuffix(std::string_view name) {
  for (const std::string& suffix : data::CompanionSuffixes()) {
    if (EndsWith(name, suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

bool IsCompanionName(std::string_view name) {
  return WithoutCompanionSuffix(name).size() != name.size();
}

void RemoveQuietly(const std::string& path) {
  platform::Env::Get().Remove(path);
}

// What is at `path`; nullopt when that cannot be told.
std::optional<platform::FileKind> KindAt(const std::string& path) {
  platform::FileInfo info;
  if (platform::Env::Get().Stat(path, &info)) return std::nullopt;
  return info.kind;
}

}  // namespace

std::vector<std::string> CompanionsOf(const std::string& database) {
  std::vector<std::string> companions;
  for (const std::string& suffix : data::CompanionSuffixes())
    companions.push_back(database + suffix);
  return companions;
}

bool IsTemporaryFileName(const std::string& fileName) {
  // "<name>.yc-new-<16 hex>.tmp", its Jet lock file "<name>.yc-new-<16 hex>.ldb", and the
  // engines' companions of either.
  const std::string_view name = WithoutCompanionSuffix(fileName);
  for (const std::string_view marker : kTemporaryMarkers) {
    const size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view rest = name.substr(at + marker.size());
    if (rest.size() != kTagDigits + 4 || !IsLowerHex(rest.substr(0, kTagDigits))) continue;
    const std::string_view extension = rest.substr(kTagDigits);
    if (extension == ".tmp" || extension == ".ldb") return true;
  }
  return false;
}

void RemoveLeftovers(const std::string& companyFolder) {
  std::vector<platform::FolderEntry> entries;
  platform::Env::Get().ListFolder(companyFolder, &entries);  // what could be listed
  for (const platform::FolderEntry& entry : entries) {
    if (entry.kind != platform::FileKind::kRegular) continue;
    const std::string& name = entry.name;
    const std::string path = platform::JoinPath(companyFolder, name);
    if (IsTemporaryFileName(name)) {
      RemoveQuietly(path);
      continue;
    }
    // A journal whose database is gone belongs to no file; a new file under that name would
    // otherwise receive it. Only journals of company databases are looked at.
    if (!IsCompanionName(name)) continue;
    const std::string database(WithoutCompanionSuffix(name));
    if (!EndsWith(database, ".mdb")) continue;
    if (KindAt(platform::JoinPath(companyFolder, database)) == platform::FileKind::kMissing) {
      RemoveQuietly(path);
    }
  }
}

NewYearFile::NewYearFile(std::string finalPath)
    : finalPath_(std::move(finalPath)),
      path_(finalPath_ + std::string(kTemporaryMarkers[0]) + RandomTag() + ".tmp") {}

NewYearFile::~NewYearFile() {
  if (placed_) return;
  RemoveQuietly(path_);
  for (const std::string& companion : CompanionsOf(path_))
    RemoveQuietly(companion);
}

void NewYearFile::ClearCompanions() const {
  for (const std::string& companion : CompanionsOf(path_))
    RemoveFile(companion);
}

void NewYearFile::Place() {
  if (const std::optional<platform::FileKind> kind = KindAt(finalPath_);
      kind && *kind != platform::FileKind::kMissing) {
    // Its journals are its own: leave them and refuse.
    throw app::RuntimeError(app::err::kFileAlreadyExists, "File already exists");
  }
  for (const std::string& companion : CompanionsOf(finalPath_))
    RemoveFile(companion);
  RenameNoReplace(path_, finalPath_);
  placed_ = true;
  for (const std::string& companion : CompanionsOf(path_))
    RemoveQuietly(companion);
}

void NewYearFile::Discard() {
  if (placed_) return;
  RemoveFile(path_);
  for (const std::string& companion : CompanionsOf(path_))
    RemoveFile(companion);
}

std::string NewYearFile::NamingFinalFile(const std::string& text) const {
  std::string named = text;
  for (size_t at = named.find(path_); at != std::string::npos;
       at = named.find(path_, at + finalPath_.size())) {
    named.replace(at, path_.size(), finalPath_);
  }
  return named;
}

}  // namespace yearchange
