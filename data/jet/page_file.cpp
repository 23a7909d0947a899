// Jet engine — layer 1: the file, its page cache and the pager (see page_file.h for the steps of a
// commit and what a crash leaves). Relies on the platform seam's files, rc4.h for encoded
// databases and journal.h.
#include "data/jet/page_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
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

}  // namespace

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
  platform::FileInfo info;
  if (platform::Status infoStatus = file->Info(&info)) {
    ThrowIo("cannot read database file", path, infoStatus);
  }
  auto pageFile = std::unique_ptr<PageFile>(new PageFile(path, std::move(file), info.size, mode));
  pageFile->device_ = info.identity.volume;
  pageFile->inode_ = info.identity.file;
  pageFile->RememberFileState();
  return pageFile;
}

PageFile::PageFile(std::string path, std::unique_ptr<platform::File> file, uint64_t size,
                   OpenMode mode)
    : path_(std::move(path)), file_(std::move(file)), mode_(mode), fileSize_(size) {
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
  auto page = std::make_shared<Page>();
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
    ThrowCorrupt(mode_ == OpenMode::kBuild
                     ? "an earlier change of '" + path_ +
                           "' failed half-way while the file was being built; it cannot be used"
                     : "an earlier change of '" + path_ +
                           "' failed half-way and could not be undone at once; open the database "
                           "again to undo it from its journal");
  }
  if (Exists(LockFilePathFor(path_))) {
    ThrowInUse(path_, "the accounting program has it open: its lock file " +
                          platform::NameOf(LockFilePathFor(path_)) + " is present");
  }
  if (!TryLock(*file_)) ThrowInUse(path_, "another connection is changing it");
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
      frame.before.emplace(
          pageNumber, found == dirty_.end() ? nullptr : std::make_shared<Page>(*found->second));
    }
  }
  if (found != dirty_.end()) return *found->second;
  PagePtr clean = Fetch(pageNumber);
  auto copy = std::make_shared<Page>(*clean);
  auto cached = cache_.find(pageNumber);
  if (cached != cache_.end()) {
    lru_.erase(cached->second.lru);
    cache_.erase(cached);
  }
  return *dirty_.emplace(pageNumber, std::move(copy)).first->second;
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
  auto page = std::make_shared<Page>();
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

void PageFile::WritePages(const std::vector<uint32_t>& pages) {
  std::array<uint8_t, kPageSize> buffer{};
  for (uint32_t number : pages) {
    std::memcpy(buffer.data(), dirty_.at(number)->bytes.data(), kPageSize);
    ApplyPageKey(number, buffer);
    const uint64_t offset = static_cast<uint64_t>(number) * kPageSize;
    if (platform::Status status = file_->WriteAt(offset, buffer)) ThrowIo("", path_, status);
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
      WritePages(pages);
      setLength();
    } catch (...) {
      broken_ = true;
      Rollback();
      throw;
    }
  } else if (!pages.empty() || newSize != originalSize) {
    JournalContents journalled;
    journalled.originalSize = originalSize;
    journalled.newSize = newSize;
    std::array<uint8_t, kPageSize> encoded;
    // The bytes the commit writes to a page, as stored.
    auto sumOfNew = [&](uint32_t number) {
      std::memcpy(encoded.data(), dirty_.at(number)->bytes.data(), kPageSize);
      ApplyPageKey(number, encoded);
      return Crc32(encoded.data(), encoded.size());
    };
    // Page 0 as it is now, which tells this file from most others.
    if (originalSize >= kPageSize) {
      if (ReadRaw(0, encoded.data(), kPageSize) != kPageSize) {
        Rollback();
        ThrowCorrupt("page 0 of '" + path_ + "' could not be read before the file was changed");
      }
      journalled.firstPageChecksum = Crc32(encoded.data(), encoded.size());
    }
    std::vector<JournalPage>& originals = journalled.pages;
    for (uint32_t number : pages) {
      if (number >= pageCountAtBegin_) continue;
      JournalPage record;
      record.number = number;
      if (ReadRaw(static_cast<uint64_t>(number) * kPageSize, record.original.data(), kPageSize) !=
          kPageSize) {
        Rollback();
        ThrowCorrupt("page " + std::to_string(number) + " of '" + path_ +
                     "' could not be read back before it was changed");
      }
      record.newChecksum = sumOfNew(number);
      originals.push_back(record);
    }
    // What the appended pages will hold: a page left out (free) stays zeros.
    journalled.firstAppended = pageCountAtBegin_;
    static const uint32_t kZeroPageSum = [] {
      std::array<uint8_t, kPageSize> zeros{};
      return Crc32(zeros.data(), zeros.size());
    }();
    for (uint32_t number = pageCountAtBegin_; number < pageCount_; ++number) {
      const bool written = std::binary_search(pages.begin(), pages.end(), number);
      journalled.appendedChecksums.push_back(written ? sumOfNew(number) : kZeroPageSum);
    }
    const std::string journal = JournalPathFor(path_);
    try {
      WriteJournal(journal, path_, journalled, waitForDisk);
    } catch (...) {
      Rollback();
      throw;
    }
    try {
      WritePages(pages);
      if (newSize > originalSize) setLength();
      if (waitForDisk) {
        if (platform::Status status = file_->Sync()) ThrowIo("", path_, status);
      }
    } catch (...) {
      // Put the old pages back at once; if that fails too, the journal restores them at the next
      // open.
      bool restored = false;
      try {
        restored =
            RecoverFromJournal(journal, *file_, path_, /*justWritten=*/true) == Recovery::kReplayed;
      } catch (...) {
      }
      if (!restored) broken_ = true;
      Rollback();
      throw;
    }
    RemoveJournal(journal, waitForDisk);
    // A shorter file is cut only once the commit stands: the journal does not hold the pages past
    // the new end, which are free from now on. Should the cut fail or never happen, the file
    // merely ends in free pages.
    if (newSize < originalSize && file_->SetSize(newSize)) newSize = originalSize;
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
