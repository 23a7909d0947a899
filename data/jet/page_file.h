// Jet engine — layer 1: the file and its page cache. Relies on POSIX file I/O and RC4 only.
// Everything above reads the database as numbered 4096-byte pages through PageFile::Fetch.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace jet {

inline constexpr uint32_t kPageSize = 4096;

// One decoded page image. Shared, so a cursor keeps the page it is reading even after the cache
// has dropped it.
struct Page {
  uint32_t number = 0;
  std::array<uint8_t, kPageSize> bytes{};
};
using PagePtr = std::shared_ptr<const Page>;

// Counters for tests and the benchmark: `fetches` counts every page request, `diskReads` the
// requests the cache could not answer.
struct PageStats {
  uint64_t fetches = 0;
  uint64_t diskReads = 0;
};

// Owns the open file and a bounded LRU cache of decoded pages. Page 0 is returned as stored (its
// header mask belongs to the header layer); pages 1.. are RC4-decoded when the database is
// encoded. Pages marked dirty are pinned in the cache for a writer to flush; this version opens
// files read-only and never writes them.
class PageFile {
 public:
  // Throws Error::Io when the path is missing, a directory, or unreadable.
  static std::unique_ptr<PageFile> Open(const std::string& path);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& path() const { return path_; }
  uint64_t fileSize() const { return fileSize_; }
  // Whole pages in the file; a trailing partial page is not counted.
  uint32_t pageCount() const { return pageCount_; }

  // Reads up to n bytes at offset without any decoding; returns the count read.
  size_t ReadRaw(uint64_t offset, uint8_t* out, size_t n) const;

  // 0 means pages are stored plainly. Clears the cache, since cached pages were decoded with the
  // previous key.
  void SetEncodingKey(uint32_t key);
  uint32_t encodingKey() const { return encodingKey_; }

  // Throws Error::Corrupt for a page number past the end of the file, Error::Io on read errors.
  PagePtr Fetch(uint32_t pageNumber) const;

  // Returns the cached image for modification and pins it until DiscardDirty(). The writer that
  // will flush such pages (re-encoding them) is not part of this version.
  Page& MarkDirty(uint32_t pageNumber);
  bool IsDirty(uint32_t pageNumber) const;
  size_t dirtyCount() const;
  void DiscardDirty();

  void SetCacheCapacity(size_t pages);
  const PageStats& stats() const { return stats_; }
  void ResetStats() { stats_ = PageStats{}; }

 private:
  PageFile(std::string path, int fd, uint64_t size);
  std::shared_ptr<Page> Load(uint32_t pageNumber) const;
  void Insert(uint32_t pageNumber, std::shared_ptr<Page> page) const;

  struct Slot {
    std::shared_ptr<Page> page;
    std::list<uint32_t>::iterator lru;
    bool dirty = false;
  };

  std::string path_;
  int fd_;
  uint64_t fileSize_;
  uint32_t pageCount_;
  uint32_t encodingKey_ = 0;
  size_t capacity_ = 4096;
  mutable std::unordered_map<uint32_t, Slot> cache_;
  mutable std::list<uint32_t> lru_;  // front = most recently used
  mutable PageStats stats_;
};

}  // namespace jet
