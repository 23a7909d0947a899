// The new-year file under construction (see new_year_file.h).
#include "yearchange/masters/new_year_file.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "data/storage/engines.h"
#include "data/storage/errors.h"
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

namespace {

constexpr std::string_view kLockExtension = ".lock";

// The stem "<name>.yc-new-<16 hex>" of one of this program's temporary names: the file
// "<stem>.tmp", its Jet lock file "<stem>.ldb", the run's own lock file "<stem>.lock", and the
// engines' companions of the first two.
std::optional<std::string> TemporaryStem(const std::string& fileName) {
  const std::string_view name = WithoutCompanionSuffix(fileName);
  for (const std::string_view marker : kTemporaryMarkers) {
    const size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view rest = name.substr(at + marker.size());
    if (rest.size() < kTagDigits || !IsLowerHex(rest.substr(0, kTagDigits))) continue;
    const std::string_view extension = rest.substr(kTagDigits);
    const bool companion = name.size() != fileName.size();
    if (extension == ".tmp" || extension == ".ldb" || (extension == kLockExtension && !companion)) {
      return std::string(name.substr(0, at + marker.size() + kTagDigits));
    }
  }
  return std::nullopt;
}

// True when `file` is still what `path` names: another run's clearing may have taken the name
// away between its creation and its lock.
bool StillNamedBy(platform::File& file, const std::string& path) {
  platform::FileInfo opened;
  platform::FileInfo named;
  return !file.Info(&opened) && !platform::Env::Get().Stat(path, &named) &&
         named.kind == platform::FileKind::kRegular && named.identity == opened.identity;
}

// Removes the files of one stem unless the run that owns them is alive: its lock file there and
// locked, or not to be opened (then it cannot be told). The lock file, held meanwhile, goes last,
// so that no run can take the stem over half-way.
void RemoveUnlessOwned(const std::string& companyFolder, const std::string& stem,
                       const std::vector<std::string>& names) {
  platform::Env& env = platform::Env::Get();
  const std::string lockPath =
      platform::JoinPath(companyFolder, stem + std::string(kLockExtension));
  std::unique_ptr<platform::File> lock;
  // Asked even when the listing showed no lock file: a listing is no snapshot, and the owner
  // makes its lock file first.
  if (const platform::Status status = env.Open(lockPath, platform::Access::kReadWrite,
                                               platform::Creation::kOpenExisting, &lock)) {
    if (!platform::Is(status, std::errc::no_such_file_or_directory)) return;
  } else {
    bool acquired = false;
    if (lock->TryLock(platform::LockKind::kExclusive, &acquired) || !acquired) return;
  }
  for (const std::string& name : names) {
    if (name != platform::NameOf(lockPath)) RemoveQuietly(platform::JoinPath(companyFolder, name));
  }
  if (lock) RemoveQuietly(lockPath);
}

}  // namespace

bool IsTemporaryFileName(const std::string& fileName) {
  return TemporaryStem(fileName).has_value();
}

void RemoveLeftovers(const std::string& companyFolder) {
  std::vector<platform::FolderEntry> entries;
  platform::Env::Get().ListFolder(companyFolder, &entries);     // what could be listed
  std::map<std::string, std::vector<std::string>> temporaries;  // by stem
  for (const platform::FolderEntry& entry : entries) {
    if (entry.kind != platform::FileKind::kRegular) continue;
    const std::string& name = entry.name;
    const std::string path = platform::JoinPath(companyFolder, name);
    if (const std::optional<std::string> stem = TemporaryStem(name)) {
      temporaries[*stem].push_back(name);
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
  for (const auto& [stem, names] : temporaries)
    RemoveUnlessOwned(companyFolder, stem, names);
}

NewYearFile::NewYearFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
  platform::Env& env = platform::Env::Get();
  // A stem taken by another run, or one whose lock file another run's clearing took away before
  // it was locked, is given up for a fresh one.
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    const std::string stem = finalPath_ + std::string(kTemporaryMarkers[0]) + RandomTag();
    const std::string lockPath = stem + std::string(kLockExtension);
    std::unique_ptr<platform::File> lock;
    if (const platform::Status status = env.Open(lockPath, platform::Access::kReadWrite,
                                                 platform::Creation::kCreateNewPrivate, &lock)) {
      if (platform::Is(status, std::errc::file_exists) && attempt < kAttempts) continue;
      data::RaisePathFileAccess(platform::ErrorText(status), finalPath_);
    }
    bool acquired = false;
    if (const platform::Status status = lock->TryLock(platform::LockKind::kExclusive, &acquired)) {
      lock.reset();
      RemoveQuietly(lockPath);
      data::RaisePathFileAccess(platform::ErrorText(status), finalPath_);
    }
    if (acquired && StillNamedBy(*lock, lockPath)) {
      lockPath_ = lockPath;
      lock_ = std::move(lock);
      path_ = stem + ".tmp";
      return;
    }
    // Whoever holds it removes it.
    if (attempt == kAttempts) {
      data::RaisePathFileAccess("another run keeps taking the temporary names", finalPath_);
    }
  }
}

NewYearFile::~NewYearFile() {
  if (!placed_) {
    RemoveQuietly(path_);
    for (const std::string& companion : CompanionsOf(path_))
      RemoveQuietly(companion);
  }
  ReleaseOwnership();
}

void NewYearFile::ReleaseOwnership() {
  if (!lock_) return;
  RemoveQuietly(lockPath_);
  lock_.reset();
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
  // Unfinished copies of an earlier database of that name are no part of the new year.
  data::RemoveLeftoverCopies(finalPath_);
  RenameNoReplace(path_, finalPath_);
  placed_ = true;
  for (const std::string& companion : CompanionsOf(path_))
    RemoveQuietly(companion);
  ReleaseOwnership();
}

void NewYearFile::Discard() {
  if (placed_) return;
  RemoveFile(path_);
  for (const std::string& companion : CompanionsOf(path_))
    RemoveFile(companion);
  ReleaseOwnership();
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
