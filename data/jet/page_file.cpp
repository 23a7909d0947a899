// Jet engine — layer 1: the file and its page cache (see page_file.h). Relies on POSIX I/O and
// rc4.h for encoded databases.
#include "data/jet/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "data/jet/bytes.h"
#include "data/jet/error.h"
#include "data/jet/rc4.h"

namespace jet {

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
  throw Error(Error::Kind::Io, what + " '" + path + "': " + std::strerror(err));
}

}  // namespace

std::unique_ptr<PageFile> PageFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowIo("cannot open database file", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    ThrowIo("cannot read database file", path, err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Error(Error::Kind::Io, "cannot open database file '" + path + "': it is a directory");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(Error::Kind::Io, "cannot open database file '" + path + "': not a regular file");
  }
  return std::unique_ptr<PageFile>(new PageFile(path, fd, static_cast<uint64_t>(st.st_size)));
}

PageFile::PageFile(std::string path, int fd, uint64_t size)
    : path_(std::move(path)), fd_(fd), fileSize_(size) {
  uint64_t pages = size / kPageSize;
  // Jet 4 files stop at 2 GiB; anything larger cannot be addressed by 24-bit row pointers anyway.
  pageCount_ = pages > 0xFFFFFFu ? 0xFFFFFFu : static_cast<uint32_t>(pages);
}

PageFile::~PageFile() {
  ::close(fd_);
}

size_t PageFile::ReadRaw(uint64_t offset, uint8_t* out, size_t n) const {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowIo("cannot read database file", path_, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void PageFile::SetEncodingKey(uint32_t key) {
  encodingKey_ = key;
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second.dirty) {
      ++it;
    } else {
      lru_.erase(it->second.lru);
      it = cache_.erase(it);
    }
  }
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
  if (encodingKey_ != 0 && pageNumber != 0) {
    uint8_t key[4];
    PutLe32(key, encodingKey_ ^ pageNumber);
    Rc4(key).Apply(page->bytes);
  }
  return page;
}

void PageFile::Insert(uint32_t pageNumber, std::shared_ptr<Page> page) const {
  while (cache_.size() >= capacity_ && !lru_.empty()) {
    // Evict from the cold end, skipping pinned dirty pages.
    auto victim = std::prev(lru_.end());
    bool evicted = false;
    for (size_t tries = 0; tries < lru_.size(); ++tries) {
      auto found = cache_.find(*victim);
      if (!found->second.dirty) {
        lru_.erase(victim);
        cache_.erase(found);
        evicted = true;
        break;
      }
      if (victim == lru_.begin()) break;
      --victim;
    }
    if (!evicted) break;
  }
  lru_.push_front(pageNumber);
  cache_.emplace(pageNumber, Slot{std::move(page), lru_.begin(), false});
}

PagePtr PageFile::Fetch(uint32_t pageNumber) const {
  ++stats_.fetches;
  if (pageNumber >= pageCount_) {
    ThrowCorrupt("page " + std::to_string(pageNumber) + " is past the end of the file (" +
                 std::to_string(pageCount_) + " pages)");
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

Page& PageFile::MarkDirty(uint32_t pageNumber) {
  Fetch(pageNumber);
  Slot& slot = cache_.at(pageNumber);
  if (!slot.dirty) {
    // Copy, so cursors holding the old image keep reading what they started with.
    slot.page = std::make_shared<Page>(*slot.page);
    slot.dirty = true;
  }
  return *slot.page;
}

bool PageFile::IsDirty(uint32_t pageNumber) const {
  auto found = cache_.find(pageNumber);
  return found != cache_.end() && found->second.dirty;
}

size_t PageFile::dirtyCount() const {
  size_t n = 0;
  for (const auto& [number, slot] : cache_)
    n += slot.dirty ? 1 : 0;
  return n;
}

void PageFile::DiscardDirty() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second.dirty) {
      lru_.erase(it->second.lru);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

void PageFile::SetCacheCapacity(size_t pages) {
  capacity_ = pages < 16 ? 16 : pages;
}

}  // namespace jet
