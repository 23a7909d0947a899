// Jet engine — layer 1: the file, its page cache and the pager (see page_file.h for the steps of a
// commit and what a crash leaves).
#include "data/jet/page_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <utility>

#include "data/jet/bytes.h"
#include "data/jet/error.h"
#include "data/jet/journal.h"
#include "data/jet/rc4.h"
#include "platform/os.h"

namespace jet {

namespace {

// Jet 4 files stop at 2 GiB.
constexpr uint32_t kMaxPages = 0x80000000u / kPageSize;

// Commits made in this process, per file: another connection to the same file notices them even
// when they fall within one tick of the file system's clock.
std::map<std::pair<uint64_t, uint64_t>, uint64_t>& CommitGenerations() {
  static std::map<std::pair<uint64_t, uint64_t>, uint64_t> generations;
  return generations;
}

// The exclusive lock of the open file; false when another holder has it (or the system refused
// the lock, which keeps the change out all the same).
bool TryLock(platform::File& file) {
  bool acquired = false;
  return !file.TryLock(platform::LockKind::kExclusive, &acquired) && acquired;
}

[[noreturn]] void ThrowInUse(const std::string& path, const std::string& why) {
  throw Error(Error::Kind::InUse,
              "Could not use '" + path + "'; file already in use (" + why + ").");
}

// Why a present "<name>.ldb" keeps changes out, and what to do when it is a leftover.
std::string ProductLockFileReason(const std::string& path) {
  const std::string lockFile = platform::NameOf(LockFilePathFor(path));
  return "the accounting program has it open: its lock file " + lockFile +
         " is present. A lock file left behind when the accounting program ended abnormally (a "
         "crash, a power cut) has the same effect: if no program on any computer has the company "
         "open, " +
         lockFile + " is such a leftover and may be deleted";
}

// True when `path` is there; false also when that cannot be told.
bool Exists(const std::string& path) {
  platform::FileInfo info;
  return !platform::Env::Get().Stat(path, &info) && info.kind != platform::FileKind::kMissing;
}

// Replays a journal left beside `path` by an interrupted commit, before anything reads the file.
void RecoverIfNeeded(const std::string& path) {
  std::string journal = JournalPathFor(path);
  if (!Exists(journal)) return;
  std::unique_ptr<platform::File> file;
  if (platform::Status status = platform::Env::Get().Open(
          path, platform::Access::kReadWrite, platform::Creation::kOpenExisting, &file)) {
    ThrowIo(
        "an interrupted change left a journal beside the database, and the database cannot "
        "be opened for writing to restore it",
        path, status);
  }
  if (!TryLock(*file)) ThrowInUse(path, "another connection is changing it");
  if (Exists(LockFilePathFor(path))) {
    ThrowInUse(path,
               "the accounting program has it open, and a change by Year Change was "
               "interrupted: close the company in the accounting program first");
  }
  RecoverFromJournal(journal, *file, path);
  file->Unlock();
}

// A file this user may read but not change: no permission, a read-only file system, or an
// immutable file.
bool ReadableOnly(platform::Status status) {
  return platform::Is(status, std::errc::permission_denied) ||
         platform::Is(status, std::errc::read_only_file_system) ||
         platform::Is(status, std::errc::operation_not_permitted);
}

// Opens `path` for `mode` (kJournal falls back to kReadOnly for a file this user may only read).
std::unique_ptr<platform::File> OpenDatabaseFile(const std::string& path, OpenMode& mode) {
  platform::Env& env = platform::Env::Get();
  std::unique_ptr<platform::File> file;
  const auto access =
      mode == OpenMode::kReadOnly ? platform::Access::kRead : platform::Access::kReadWrite;
  platform::Status status = env.Open(path, access, platform::Creation::kOpenExisting, &file);
  if (status && mode == OpenMode::kJournal && ReadableOnly(status)) {
    // A file this user may only read can still be read; a change then fails at Begin().
    mode = OpenMode::kReadOnly;
    status = env.Open(path, platform::Access::kRead, platform::Creation::kOpenExisting, &file);
  }
  if (platform::Is(status, std::errc::is_a_directory) && mode == OpenMode::kReadOnly) {
    throw Error(Error::Kind::Io, "cannot open database file '" + path + "': it is a directory");
  }
  if (platform::Is(status, std::errc::invalid_argument)) {
    throw Error(Error::Kind::Io, "cannot open database file '" + path + "': not a regular file");
  }
  if (status) ThrowIo("cannot open database file", path, status);
  return file;
}

// The file a path names now; nullopt when that cannot be told (missing, no identity kept).
std::optional<platform::FileIdentity> IdentityAt(const std::string& path) {
  platform::FileInfo info;
  if (platform::Env::Get().Stat(path, &info) || info.kind != platform::FileKind::kRegular ||
      info.identity == platform::FileIdentity{}) {
    return std::nullopt;
  }
  return info.identity;
}

// The file that a change replaces: the end of the path's chain of symbolic links, so that a link
// to the database stays a link to it.
std::string ReplacedPath(const std::string& path) {
  std::string target;
  if (platform::Env::Get().ResolveLinks(path, &target) || target.empty()) return path;
  return target;
}

constexpr std::string_view kCopyMark = ".yc-";
constexpr size_t kCopyLetters = 6;
constexpr std::string_view kCopyAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// True when the exclusive lock could be taken, that is no live connection holds the file.
bool Unheld(platform::File& file) {
  if (!TryLock(file)) return false;
  file.Unlock();
  return true;
}

}  // namespace

bool IsChangedCopyName(std::string_view name, std::string_view databaseName) {
  if (name.size() != databaseName.size() + kCopyMark.size() + kCopyLetters) return false;
  if (!name.starts_with(databaseName)) return false;
  name.remove_prefix(databaseName.size());
  if (!name.starts_with(kCopyMark)) return false;
  name.remove_prefix(kCopyMark.size());
  return name.find_first_not_of(kCopyAlphabet) == std::string_view::npos;
}

void RemoveLeftoverCopies(const std::string& databasePath) {
  platform::Env& env = platform::Env::Get();
  const std::string target = ReplacedPath(databasePath);
  const std::string folder = platform::FolderOf(target);
  const std::string name = platform::NameOf(target);
  std::vector<platform::FolderEntry> entries;
  if (env.ListFolder(folder.empty() ? "." : folder, &entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.kind != platform::FileKind::kRegular || !IsChangedCopyName(entry.name, name)) {
      continue;
    }
    const std::string path = platform::JoinPath(folder, entry.name);
    std::unique_ptr<platform::File> copy;
    if (env.Open(path, platform::Access::kReadWrite, platform::Creation::kOpenExisting, &copy)) {
      continue;
    }
    // A live commit holds its copy locked from its creation until it is renamed into place.
    if (!Unheld(*copy)) continue;
    copy.reset();
    env.Remove(path);
  }
}

std::string JournalPathFor(const std::string& databasePath) {
  return databasePath + std::string(kJournalSuffix);
}

std::string LockFilePathFor(const std::string& databasePath) {
  // The extension of the file's name is replaced, or ".ldb" added where it has none.
  const std::string name = platform::NameOf(databasePath);
  const size_t dot = name.rfind('.');
  const size_t nameStart = databasePath.size() - name.size();
  if (dot == std::string::npos || dot == 0 || name == "..") return databasePath + ".ldb";
  return databasePath.substr(0, nameStart + dot) + ".ldb";
}

std::unique_ptr<PageFile> PageFile::Open(const std::string& path, OpenMode mode) {
  RecoverIfNeeded(path);
  std::unique_ptr<platform::File> file = OpenDatabaseFile(path, mode);
  platform::FileInfo info;
  if (platform::Status infoStatus = file->Info(&info)) {
    ThrowIo("cannot read database file", path, infoStatus);
  }
  // Copies left by commits that were killed before their rename; a commit still running keeps
  // its copy locked.
  if (mode == OpenMode::kJournal) RemoveLeftoverCopies(path);
  auto pageFile = std::unique_ptr<PageFile>(new PageFile(path, std::move(file), info.size, mode));
  pageFile->device_ = info.identity.volume;
  pageFile->inode_ = info.identity.file;
  pageFile->RememberFileState();
  return pageFile;
}

void PageFile::Reopen() {
  std::unique_ptr<platform::File> file = OpenDatabaseFile(path_, mode_);
  platform::FileInfo info;
  if (platform::Status status = file->Info(&info)) {
    ThrowIo("cannot read database file", path_, status);
  }
  file_ = std::move(file);
  device_ = info.identity.volume;
  inode_ = info.identity.file;
  DropCleanCache();
  fileSize_ = info.size;
  const uint64_t pages = fileSize_ / kPageSize;
  pageCount_ = pages > 0xFFFFFFu ? 0xFFFFFFu : static_cast<uint32_t>(pages);
  RememberFileState();
}

bool PageFile::PathNamesAnotherFile() const {
  const std::optional<platform::FileIdentity> now = IdentityAt(path_);
  return now && (device_ != 0 || inode_ != 0) && !(*now == platform::FileIdentity{device_, inode_});
}

bool PageFile::PagesInUse() const {
  size_t unshared = 0;
  for (const auto& [number, slot] : cache_) {
    if (slot.page.use_count() == 1) ++unshared;
  }
  return *livePages_ > unshared + dirty_.size();
}

std::shared_ptr<Page> PageFile::NewPage() const {
  ++*livePages_;
  return std::shared_ptr<Page>(new Page, [count = livePages_](Page* page) {
    --*count;
    delete page;
  });
}

PageFile::PageFile(std::string path, std::unique_ptr<platform::File> file, uint64_t size,
                   OpenMode mode)
    : path_(std::move(path)),
      file_(std::move(file)),
      mode_(mode),
      fileSize_(size),
      livePages_(std::make_shared<size_t>(0)) {
  uint64_t pages = size / kPageSize;
  pageCount_ = pages > 0xFFFFFFu ? 0xFFFFFFu : static_cast<uint32_t>(pages);
}

PageFile::~PageFile() {
  if (inTransaction_) Rollback();
}

size_t PageFile::ReadRaw(uint64_t offset, uint8_t* out, size_t n) const {
  size_t got = 0;
  if (platform::Status status = file_->ReadAt(offset, std::span(out, n), &got)) {
    ThrowIo("cannot read database file", path_, status);
  }
  return got;
}

void PageFile::SetEncodingKey(uint32_t key) {
  encodingKey_ = key;
  DropCleanCache();
}

void PageFile::DropCleanCache() {
  cache_.clear();
  lru_.clear();
}

std::shared_ptr<Page> PageFile::Load(uint32_t pageNumber) const {
  std::shared_ptr<Page> page = NewPage();
  page->number = pageNumber;
  size_t got =
      ReadRaw(static_cast<uint64_t>(pageNumber) * kPageSize, page->bytes.data(), kPageSize);
  if (got != kPageSize) {
    ThrowCorrupt("page " + std::to_string(pageNumber) + " could not be read completely (file '" +
                 path_ + "' truncated?)");
  }
  ++stats_.diskReads;
  ApplyPageKey(pageNumber, page->bytes);
  return page;
}

void PageFile::ApplyPageKey(uint32_t pageNumber, std::span<uint8_t> bytes) const {
  if (encodingKey_ == 0 || pageNumber == 0) return;
  uint8_t key[4];
  PutLe32(key, encodingKey_ ^ pageNumber);
  Rc4(key).Apply(bytes);
}

void PageFile::Insert(uint32_t pageNumber, std::shared_ptr<Page> page) const {
  while (cache_.size() >= capacity_ && !lru_.empty()) {
    cache_.erase(lru_.back());
    lru_.pop_back();
  }
  lru_.push_front(pageNumber);
  cache_.emplace(pageNumber, Slot{std::move(page), lru_.begin()});
}

PagePtr PageFile::Fetch(uint32_t pageNumber) const {
  ++stats_.fetches;
  if (pageNumber >= pageCount_) {
    ThrowCorrupt("page " + std::to_string(pageNumber) + " is past the end of the file (" +
                 std::to_string(pageCount_) + " pages)");
  }
  if (!dirty_.empty()) {
    auto dirty = dirty_.find(pageNumber);
    if (dirty != dirty_.end()) return dirty->second;
  }
  auto found = cache_.find(pageNumber);
  if (found != cache_.end()) {
    lru_.splice(lru_.begin(), lru_, found->second.lru);
    return found->second.page;
  }
  std::shared_ptr<Page> page = Load(pageNumber);
  Insert(pageNumber, page);
  return page;
}

std::array<uint8_t, 8> PageFile::PeekHeader(uint32_t pageNumber) const {
  std::array<uint8_t, 8> header{};
  if (pageNumber >= pageCount_) {
    ThrowCorrupt("page " + std::to_string(pageNumber) + " is past the end of the file (" +
                 std::to_string(pageCount_) + " pages)");
  }
  const Page* known = nullptr;
  if (auto dirty = dirty_.find(pageNumber); dirty != dirty_.end()) {
    known = dirty->second.get();
  } else if (auto cached = cache_.find(pageNumber); cached != cache_.end()) {
    known = cached->second.page.get();
  }
  if (known) {
    std::memcpy(header.data(), known->bytes.data(), header.size());
    return header;
  }
  if (ReadRaw(static_cast<uint64_t>(pageNumber) * kPageSize, header.data(), header.size()) !=
      header.size()) {
    ThrowCorrupt("page " + std::to_string(pageNumber) + " could not be read completely (file '" +
                 path_ + "' truncated?)");
  }
  ApplyPageKey(pageNumber, header);
  return header;
}

std::vector<std::array<uint8_t, 8>> PageFile::PeekHeaders(
    const std::vector<uint32_t>& pages) const {
  constexpr size_t kRun = 32;  // pages read with one call
  std::vector<std::array<uint8_t, 8>> headers(pages.size());
  std::vector<uint8_t> buffer;
  size_t i = 0;
  while (i < pages.size()) {
    uint32_t first = pages[i];
    if (first >= pageCount_ || dirty_.contains(first) || cache_.contains(first)) {
      headers[i] = PeekHeader(first);
      ++i;
      continue;
    }
    // A run of neighbouring pages that only the disk holds, ending before the file does.
    size_t count = 1;
    while (i + count < pages.size() && count < kRun && pages[i + count] == first + count &&
           pages[i + count] < pageCount_ && !dirty_.contains(pages[i + count]) &&
           !cache_.contains(pages[i + count]) &&
           static_cast<uint64_t>(pages[i + count] + 1) * kPageSize <= fileSize_) {
      ++count;
    }
    buffer.resize(count * kPageSize);
    size_t got = ReadRaw(static_cast<uint64_t>(first) * kPageSize, buffer.data(), buffer.size());
    for (size_t k = 0; k < count; ++k) {
      if ((k + 1) * kPageSize > got) {
        headers[i + k] = PeekHeader(first + static_cast<uint32_t>(k));
        continue;
      }
      std::memcpy(headers[i + k].data(), buffer.data() + k * kPageSize, 8);
      ApplyPageKey(first + static_cast<uint32_t>(k), headers[i + k]);
    }
    i += count;
  }
  return headers;
}

void PageFile::RememberFileState() {
  platform::FileInfo info;
  if (!file_->Info(&info)) {
    lastLook_.size = info.size;
    lastLook_.mtimeNs = info.modifiedNs;
  }
  lastLook_.generation = CommitGenerations()[{device_, inode_}];
}

bool PageFile::ChangedSinceLastLook() {
  if (inTransaction_) return false;
  // A commit replaced the file: read the new one, unless a read is still under way (a cursor holds
  // a page), which must go on in the file it began in.
  if (PathNamesAnotherFile()) {
    if (PagesInUse()) return false;
    Reopen();
    return true;
  }
  FileState before = lastLook_;
  RememberFileState();
  if (lastLook_ == before) return false;
  DropCleanCache();
  fileSize_ = lastLook_.size;
  uint64_t pages = fileSize_ / kPageSize;
  pageCount_ = pages > 0xFFFFFFu ? 0xFFFFFFu : static_cast<uint32_t>(pages);
  return true;
}

bool PageFile::Begin() {
  if (inTransaction_) throw Error(Error::Kind::NotSupported, "a write transaction is already open");
  if (mode_ == OpenMode::kReadOnly) {
    throw Error(Error::Kind::NotSupported, "the database '" + path_ + "' is open read-only");
  }
  if (broken_) {
    ThrowCorrupt("an earlier change of '" + path_ +
                 "' failed half-way while the file was being built; it cannot be used");
  }
  if (Exists(LockFilePathFor(path_))) ThrowInUse(path_, ProductLockFileReason(path_));
  // A writer that replaced the file held the lock of the file it replaced until the new one,
  // locked before the rename, had its name: the lock of a file the path still names keeps every
  // other writer out.
  for (int attempt = 0;; ++attempt) {
    if (!TryLock(*file_)) ThrowInUse(path_, "another connection is changing it");
    if (!PathNamesAnotherFile()) break;
    file_->Unlock();
    if (attempt >= 8) ThrowInUse(path_, "other connections keep replacing it");
    Reopen();
  }
  locked_ = true;
  // Looked at under the lock: no other connection can commit between the look and the changes.
  bool changed = ChangedSinceLastLook();
  inTransaction_ = true;
  pageCountAtBegin_ = pageCount_;
  return changed;
}

Page& PageFile::MarkDirty(uint32_t pageNumber) {
  if (!inTransaction_) {
    throw Error(Error::Kind::NotSupported,
                "page " + std::to_string(pageNumber) + " changed outside a write transaction");
  }
  auto found = dirty_.find(pageNumber);
  if (!savepoints_.empty()) {
    SavepointFrame& frame = savepoints_.back();
    if (pageNumber < frame.pageCount && !frame.before.contains(pageNumber)) {
      std::shared_ptr<Page> image;
      if (found != dirty_.end()) {
        image = NewPage();
        *image = *found->second;
      }
      frame.before.emplace(pageNumber, std::move(image));
    }
  }
  if (found != dirty_.end()) return *found->second;
  PagePtr clean = Fetch(pageNumber);
  std::shared_ptr<Page> copy = NewPage();
  *copy = *clean;
  auto cached = cache_.find(pageNumber);
  if (cached != cache_.end()) {
    lru_.erase(cached->second.lru);
    cache_.erase(cached);
  }
  return *dirty_.emplace(pageNumber, std::move(copy)).first->second;
}

Page& PageFile::MarkDirtyZeroed(uint32_t pageNumber) {
  if (!inTransaction_ || pageNumber >= pageCount_ || dirty_.contains(pageNumber)) {
    Page& page = MarkDirty(pageNumber);  // refuses outside a transaction, keeps savepoint images
    page.bytes.fill(0);
    return page;
  }
  if (!savepoints_.empty()) {
    SavepointFrame& frame = savepoints_.back();
    // Clean at the savepoint: a rollback to it drops the private copy.
    if (pageNumber < frame.pageCount) frame.before.try_emplace(pageNumber, nullptr);
  }
  if (auto cached = cache_.find(pageNumber); cached != cache_.end()) {
    lru_.erase(cached->second.lru);
    cache_.erase(cached);
  }
  std::shared_ptr<Page> page = NewPage();  // zero bytes
  page->number = pageNumber;
  return *dirty_.emplace(pageNumber, std::move(page)).first->second;
}

bool PageFile::IsDirty(uint32_t pageNumber) const {
  return dirty_.contains(pageNumber);
}

uint32_t PageFile::AppendPage() {
  if (!inTransaction_) throw Error(Error::Kind::NotSupported, "page added outside a transaction");
  if (pageCount_ >= kMaxPages) {
    throw Error(Error::Kind::Io,
                "the database '" + path_ + "' would grow past the 2 GB a Jet database can hold");
  }
  uint32_t number = pageCount_++;
  std::shared_ptr<Page> page = NewPage();
  page->number = number;
  dirty_[number] = std::move(page);
  return number;
}

void PageFile::Savepoint(int level) {
  while (!savepoints_.empty() && savepoints_.back().level >= level)
    savepoints_.pop_back();
  savepoints_.push_back(SavepointFrame{level, pageCount_, {}});
}

void PageFile::ReleaseSavepoint(int level) {
  // The images a released savepoint kept still matter to the savepoint below it, for pages that
  // savepoint has not recorded yet.
  while (!savepoints_.empty() && savepoints_.back().level >= level) {
    SavepointFrame released = std::move(savepoints_.back());
    savepoints_.pop_back();
    if (savepoints_.empty()) break;
    SavepointFrame& below = savepoints_.back();
    for (auto& [number, image] : released.before) {
      if (number < below.pageCount) below.before.emplace(number, std::move(image));
    }
  }
}

void PageFile::RollbackToSavepoint(int level) {
  while (!savepoints_.empty()) {
    SavepointFrame& frame = savepoints_.back();
    for (auto& [number, image] : frame.before) {
      if (image) {
        dirty_[number] = image;
      } else {
        dirty_.erase(number);
      }
    }
    frame.before.clear();
    for (auto it = dirty_.begin(); it != dirty_.end();) {
      it = it->first >= frame.pageCount ? dirty_.erase(it) : std::next(it);
    }
    pageCount_ = frame.pageCount;
    if (frame.level <= level) break;
    savepoints_.pop_back();
  }
}

void PageFile::WritePages(const std::vector<uint32_t>& pages, platform::File& into) {
  std::array<uint8_t, kPageSize> buffer{};
  for (uint32_t number : pages) {
    std::memcpy(buffer.data(), dirty_.at(number)->bytes.data(), kPageSize);
    ApplyPageKey(number, buffer);
    const uint64_t offset = static_cast<uint64_t>(number) * kPageSize;
    if (platform::Status status = into.WriteAt(offset, buffer)) ThrowIo("", path_, status);
    ++stats_.pagesWritten;
  }
}

void PageFile::ShrinkTo(uint32_t pages) {
  if (!inTransaction_ || pages >= pageCount_) return;
  for (auto it = dirty_.begin(); it != dirty_.end();) {
    it = it->first >= pages ? dirty_.erase(it) : std::next(it);
  }
  pageCount_ = pages;
}

void PageFile::Commit(const std::set<uint32_t>* unused, bool waitForDisk) {
  if (!inTransaction_) return;
  std::vector<uint32_t> pages;
  pages.reserve(dirty_.size());
  for (const auto& [number, page] : dirty_) {
    if (!unused || !unused->contains(number)) pages.push_back(number);
  }
  std::sort(pages.begin(), pages.end());
  uint64_t originalSize = fileSize_;
  uint64_t newSize = static_cast<uint64_t>(pageCount_) * kPageSize;

  // The file's new length: appended pages the commit leaves out still count, a shrunk file ends
  // earlier.
  auto setLength = [&] {
    if (newSize == originalSize) return;
    if (platform::Status status = file_->SetSize(newSize)) ThrowIo("", path_, status);
  };
  if (mode_ == OpenMode::kBuild) {
    try {
      WritePages(pages, *file_);
      setLength();
    } catch (...) {
      broken_ = true;
      Rollback();
      throw;
    }
  } else if (!pages.empty() || newSize != originalSize) {
    try {
      ReplaceWithChangedCopy(pages, newSize, waitForDisk);
    } catch (...) {
      Rollback();
      throw;
    }
  }

  // The written pages are now what the disk holds.
  for (uint32_t number : pages) {
    std::shared_ptr<Page> page = std::move(dirty_.at(number));
    if (cache_.size() < capacity_) Insert(number, std::move(page));
  }
  dirty_.clear();
  if (newSize < originalSize) {
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (it->first >= pageCount_) {
        lru_.erase(it->second.lru);
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }
  fileSize_ = newSize;
  if (!pages.empty() || newSize != originalSize) ++CommitGenerations()[{device_, inode_}];
  EndTransaction();
  RememberFileState();
}

std::unique_ptr<platform::File> PageFile::CreateLockedCopy(const std::string& target,
                                                           std::string* copyPath) const {
  platform::Env& env = platform::Env::Get();
  std::random_device random;
  platform::Status status;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *copyPath = target + std::string(kCopyMark);
    for (size_t i = 0; i < kCopyLetters; ++i)
      copyPath->push_back(kCopyAlphabet[random() % kCopyAlphabet.size()]);
    std::unique_ptr<platform::File> copy;
    // Private to its owner until it has the database's permissions.
    status = env.Open(*copyPath, platform::Access::kReadWrite,
                      platform::Creation::kCreateNewPrivate, &copy);
    if (platform::Is(status, std::errc::file_exists)) continue;
    if (status) break;
    // Locked before anything is written, so that no open of the database takes it for a leftover;
    // one that did in the instant before the lock has removed the name, and another is made.
    const bool locked = TryLock(*copy);
    platform::FileInfo info;
    if (locked && !copy->Info(&info) && IdentityAt(*copyPath) == info.identity) return copy;
    copy.reset();
    if (locked) env.Remove(*copyPath);
  }
  if (platform::IsDiskFull(status)) ThrowIo("", path_, status);
  ThrowIo("cannot create the copy that a change of the database is made in, in its folder", path_,
          status ? status : platform::ErrnoStatus(EEXIST));
}

void PageFile::ReplaceWithChangedCopy(const std::vector<uint32_t>& pages, uint64_t newSize,
                                      bool waitForDisk) {
  platform::Env& env = platform::Env::Get();
  const std::string target = ReplacedPath(path_);
  std::string copyPath;
  std::unique_ptr<platform::File> copy = CreateLockedCopy(target, &copyPath);
  try {
    // The content comes from a handle of its own, read from its start (the kernel copies from a
    // handle's position); it is the file this PageFile holds, which the lock keeps in place.
    std::unique_ptr<platform::File> source;
    platform::FileInfo sourceInfo;
    const bool ownHandle =
        !env.Open(target, platform::Access::kRead, platform::Creation::kOpenExisting, &source) &&
        !source->Info(&sourceInfo) &&
        sourceInfo.identity == platform::FileIdentity{device_, inode_};
    platform::Status status =
        ownHandle ? env.CopyContent(*source, *copy) : platform::CopyThroughMemory(*file_, *copy);
    source.reset();
    if (status) {
      if (platform::IsDiskFull(status)) ThrowIo("", path_, status);
      ThrowIo("cannot copy the database into the copy a change is made in", copyPath, status);
    }
    platform::FileInfo copied;
    if (platform::Status infoStatus = copy->Info(&copied)) ThrowIo("", copyPath, infoStatus);
    if (copied.size != fileSize_) {
      throw Error(Error::Kind::Io, "the copy of '" + path_ + "' that a change is made in holds " +
                                       std::to_string(copied.size) + " bytes, the database " +
                                       std::to_string(fileSize_) + "; nothing was changed");
    }
    if (newSize < fileSize_) {
      if (platform::Status cut = copy->SetSize(newSize)) ThrowIo("", path_, cut);
    }
    WritePages(pages, *copy);
    if (newSize > fileSize_) {
      if (platform::Status grow = copy->SetSize(newSize)) ThrowIo("", path_, grow);
    }
    if (platform::Status given = env.CopyPermissions(target, *copy)) {
      ThrowIo("cannot give the changed copy the permissions of the database", path_, given);
    }
    // On the disk before the name leads to it, or a power cut could leave the name on a file
    // whose content never arrived.
    if (platform::Status synced = copy->Sync()) ThrowIo("", path_, synced);
    if (Exists(LockFilePathFor(path_))) {
      ThrowInUse(path_, "the accounting program opened it during the change: its lock file " +
                            platform::NameOf(LockFilePathFor(path_)) + " is present");
    }
    if (platform::Status renamed = env.RenameReplace(copyPath, target)) {
      if (platform::Is(renamed, std::errc::device_or_resource_busy) ||
          platform::Is(renamed, std::errc::permission_denied) ||
          platform::Is(renamed, std::errc::text_file_busy)) {
        ThrowInUse(path_,
                   "another program has it open and does not let it be replaced; close the "
                   "database there and try again. Nothing was changed");
      }
      ThrowIo("cannot put the changed copy in place of the database", path_, renamed);
    }
  } catch (...) {
    copy.reset();
    env.Remove(copyPath);
    throw;
  }
  // From here on the change stands.
  if (waitForDisk) SyncFolderOf(target);
  platform::FileInfo info;
  const bool known = !copy->Info(&info);
  // The old file's lock goes with its handle; the copy's lock, taken before the rename, is the
  // writer's lock from now on.
  file_ = std::move(copy);
  device_ = known ? info.identity.volume : 0;
  inode_ = known ? info.identity.file : 0;
}

void PageFile::Rollback() {
  if (!inTransaction_) return;
  dirty_.clear();
  pageCount_ = pageCountAtBegin_;
  EndTransaction();
}

void PageFile::EndTransaction() {
  savepoints_.clear();
  inTransaction_ = false;
  if (locked_) {
    file_->Unlock();
    locked_ = false;
  }
}

void PageFile::Sync() {
  if (platform::Status status = file_->Sync()) ThrowIo("", path_, status);
}

void PageFile::SetCacheCapacity(size_t pages) {
  capacity_ = pages < 16 ? 16 : pages;
}

}  // namespace jet
