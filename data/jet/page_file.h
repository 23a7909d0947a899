// Jet engine — layer 1: the file, its page cache and the pager that writes it. Everything above
// reads the database as numbered 4096-byte pages through PageFile::Fetch and changes it only inside
// a write transaction (Begin ... Commit or Rollback).
//
// How a change reaches the disk, and what a crash leaves at each step
// -------------------------------------------------------------------
// Between transactions the file on disk is complete and consistent.
//
// Inside a transaction nothing is written to the database file. MarkDirty() and AppendPage() give
// the layers above a private copy of a page, pinned in the cache; readers of the same PageFile see
// the copies, the disk keeps the old pages. A crash, a kill or Rollback() therefore leaves the file
// exactly as it was. Savepoints (PushSavepoint/RollbackToSavepoint) keep the page images a
// savepoint would restore, so one statement can be undone inside a longer transaction.
//
// Commit() of a file that already existed (OpenMode::kJournal) never writes into that file. Every
// program reads it by its name (the accounting product, mdb-export, another connection of ours),
// and only a rename changes what a name leads to as one step, so the change is made in a copy
// that then takes the file's name (ReplaceWithChangedCopy):
//   1. CreateLockedCopy: "<file>.yc-XXXXXX" (six letters or digits) is created beside the file the
//      name leads to (the end of its symbolic links), private to its owner, and locked at once.
//   2. The whole file is copied into it (the kernel copies, or shares the blocks where the file
//      system can), the dirty pages are written into the copy (encoded again for an encoded
//      database), its length set, the database's permissions given to it (mode, owner and group as
//      far as this user may, ACL, attributes) and the copy flushed (fsync).
//   3. The copy is renamed over the file (RenameReplace); with `waitForDisk` the folder is flushed.
//   4. The copy's handle, still locked, becomes the file; the old handle and its lock are let go.
// Crash or failure in 1–2: the file is untouched; a copy is left, which the next kJournal open
// removes (RemoveLeftoverCopies) once no live connection holds it locked. After 3 the file is the
// new state, whole. A failure in 1–3 throws with the file as it was and the copy removed; a rename
// refused because another program has the file open without letting it be replaced (Windows) is
// Error::InUse. Hard links to the file keep the old content: the name gets a new file.
//
// Readers. A connection that opened the file before a commit keeps reading the file it opened (on
// POSIX the old file stays readable; on Windows our handles share deletion), so a read never sees
// a mixture. ChangedSinceLastLook() notices that the name leads to another file and reopens it,
// dropping the cache — but not while a page this PageFile handed out is still held (a cursor is
// part-way through a statement): a statement reads one file from its first page to its last.
//
// Writers. Begin() takes the lock of the file it has open, then looks whether the name still leads
// to that file; if not (another writer replaced it meanwhile), it lets go, reopens the name and
// locks again. A writer keeps the lock of the file it replaces until the rename is done and has
// locked the copy before it, so a lock on the file the name leads to keeps every other writer out.
//
// Journals of earlier versions. Earlier versions wrote pages in place behind a rollback journal
// "<file>.yc-journal" (journal.h). Open() still replays such a journal, left by a crash, before
// page 0 is read (RecoverFromJournal), when the file holds what the interrupted commit leaves:
// each recorded page its old or its new bytes, page 0 as it was, nothing but the commit's appended
// pages past the old end. That is so for the file and for any copy of it made after the crash (a
// backup, a folder moved to another disk or computer): the journal is told by what it and the file
// hold, never by the file's identity on disk. A journal that does not fit — another program changed
// a page since, or the journal belongs to another database — is not played: the open fails naming
// the journal and saying what to do, and file and journal stay as they are. Only a journal cut
// short while it was written (the commit had not yet touched the file) is removed; none is ever
// deleted unread. While the product's lock file is present nothing is replayed.
//
// Commit() of a file being built under a temporary name (OpenMode::kBuild) writes the dirty pages
// without journal or fsync: nobody else sees the file until its builder calls Sync() and renames
// it into place, and a build that fails is thrown away whole. A failure while writing leaves the
// PageFile unusable (every later Begin() fails), because the file on disk is then half-written.
//
// While a transaction is open the pager holds the exclusive lock of its open file
// (platform::File::TryLock): a lock of one byte far past the content, held by this open file
// rather than by the process, so that another connection of the same process is another holder,
// and other programs may still read the file (a whole-file lock on Windows would stop them).
// Begin() fails with Error::InUse when another connection or process holds it, or when the
// product's lock file "<name>.ldb" is present (the product has the database open).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class File;
}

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
// requests the cache could not answer, `pagesWritten` the pages written by commits.
struct PageStats {
  uint64_t fetches = 0;
  uint64_t diskReads = 0;
  uint64_t pagesWritten = 0;
};

enum class OpenMode {
  kReadOnly,  // never writes (a leftover journal is still replayed, which needs write access)
  kJournal,   // a file that already existed: each commit is made in a copy renamed over it
  kBuild,     // a file nobody else sees until it is renamed into place: no journal, no fsync
};

// What the journal's file name adds to the database's.
inline constexpr std::string_view kJournalSuffix = ".yc-journal";
// The journal's file name beside the database.
std::string JournalPathFor(const std::string& databasePath);
// The product's lock file beside the database ("X.mdb" -> "X.ldb").
std::string LockFilePathFor(const std::string& databasePath);
// True for the name of a copy that a commit of the database named `databaseName` is made in
// ("X.mdb.yc-" and six letters or digits).
bool IsChangedCopyName(std::string_view name, std::string_view databaseName);
// Removes the copies that commits of the database left beside it when they were killed before
// their rename: those no live connection holds locked. Whatever cannot be removed stays.
void RemoveLeftoverCopies(const std::string& databasePath);

// Owns the open file, a bounded LRU cache of decoded pages and the write transaction. Page 0 is
// returned as stored (its header mask belongs to the header layer); pages 1.. are RC4-decoded
// when the database is encoded. Not thread-safe.
class PageFile {
 public:
  // Throws Error::Io when the path is missing, a directory, not a regular file (a pipe or a device
  // is refused without waiting on it), or unreadable; Error::InUse when a leftover journal must be
  // replayed while another connection writes. A file that may be read but not written (no
  // permission, a read-only file system, an immutable file) is opened read-only for kJournal.
  static std::unique_ptr<PageFile> Open(const std::string& path,
                                        OpenMode mode = OpenMode::kReadOnly);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& path() const { return path_; }
  OpenMode mode() const { return mode_; }
  uint64_t fileSize() const { return fileSize_; }
  // Whole pages in the file, pages appended by the open transaction included; a trailing partial
  // page is not counted.
  uint32_t pageCount() const { return pageCount_; }

  // Reads up to n bytes at offset without any decoding; returns the count read.
  size_t ReadRaw(uint64_t offset, uint8_t* out, size_t n) const;

  // 0 means pages are stored plainly. Clears the clean part of the cache, since cached pages were
  // decoded with the previous key.
  void SetEncodingKey(uint32_t key);
  uint32_t encodingKey() const { return encodingKey_; }

  // Throws Error::Corrupt for a page number past the end of the file, Error::Io on read errors.
  PagePtr Fetch(uint32_t pageNumber) const;
  // The first bytes of a page (type, free space, owner), decoded, without reading the whole page
  // into the cache: for walking many pages only to learn what they are.
  std::array<uint8_t, 8> PeekHeader(uint32_t pageNumber) const;
  // The same for many pages (ascending), read from the file in runs of neighbouring pages.
  std::vector<std::array<uint8_t, 8>> PeekHeaders(const std::vector<uint32_t>& pages) const;

  // True when another connection (of this process or another) has changed the file since this
  // one last looked; the clean cache is then dropped and the page count re-read, and the caller
  // must forget whatever it derived from pages. Only outside a transaction.
  bool ChangedSinceLastLook();

  // --- writing -------------------------------------------------------------------------------
  // Throws NotSupported for a read-only file, InUse (see above), Io, or Corrupt after a failed
  // build commit. Returns true when another connection changed the file since this one last
  // looked (the clean cache is then dropped; the caller forgets what it derived from pages).
  bool Begin();
  bool inTransaction() const { return inTransaction_; }
  // The page's private copy for this transaction. The reference stays valid until the page is
  // next passed to a savepoint rollback or the transaction ends.
  Page& MarkDirty(uint32_t pageNumber);
  // MarkDirty for a page whose content does not matter (a free page handed out again): its
  // private copy starts zero-filled and the page is not read. A savepoint rollback restores it as
  // stored.
  Page& MarkDirtyZeroed(uint32_t pageNumber);
  bool IsDirty(uint32_t pageNumber) const;
  size_t dirtyCount() const { return dirty_.size(); }
  // A new zero-filled page at the end of the file, dirty; returns its number. Throws Corrupt when
  // the file would pass Jet's 2 GiB limit.
  uint32_t AppendPage();
  // Nested savepoints inside the transaction, numbered from 0 upwards as SQLite numbers them.
  void Savepoint(int level);
  void ReleaseSavepoint(int level);
  void RollbackToSavepoint(int level);
  // Ends the file at `pages` pages (all pages from there on are unused); takes effect at commit.
  void ShrinkTo(uint32_t pages);
  // Throws Io or InUse (the file is then as before Begin), or Corrupt (kBuild: the file is
  // unusable).
  // Dirty pages in `unused` (pages the global map lists as free) need not reach the disk: nothing
  // reads a free page, so they are left out.
  // Without `waitForDisk` the folder is not flushed after the rename: a power cut may then leave
  // the file as before the commit (never a mixture).
  void Commit(const std::set<uint32_t>* unused = nullptr, bool waitForDisk = true);
  void Rollback();
  // Flushes the file to disk (a built file before it is renamed into place).
  void Sync();

  void SetCacheCapacity(size_t pages);
  const PageStats& stats() const { return stats_; }
  void ResetStats() { stats_ = PageStats{}; }

 private:
  PageFile(std::string path, std::unique_ptr<platform::File> file, uint64_t size, OpenMode mode);
  std::shared_ptr<Page> Load(uint32_t pageNumber) const;
  void Insert(uint32_t pageNumber, std::shared_ptr<Page> page) const;
  // RC4 with the page's own key for an encoded database (nothing for page 0 or a plain file). It
  // encodes and decodes alike, the whole page or any leading part of it.
  void ApplyPageKey(uint32_t pageNumber, std::span<uint8_t> bytes) const;
  void WritePages(const std::vector<uint32_t>& pages, platform::File& into);
  // Steps 1–4 of a kJournal commit (top of this file).
  void ReplaceWithChangedCopy(const std::vector<uint32_t>& pages, uint64_t newSize,
                              bool waitForDisk);
  std::unique_ptr<platform::File> CreateLockedCopy(const std::string& target,
                                                   std::string* copyPath) const;
  // The file the path leads to now, opened instead of the one held; the cache is dropped.
  void Reopen();
  // True when the path leads to another file than the one held (a commit replaced it).
  bool PathNamesAnotherFile() const;
  // True while a page handed out is held outside the cache (a read is under way).
  bool PagesInUse() const;
  // A page counted in livePages_ while it lives.
  std::shared_ptr<Page> NewPage() const;
  void EndTransaction();
  void RememberFileState();
  void DropCleanCache();

  struct Slot {
    std::shared_ptr<Page> page;
    std::list<uint32_t>::iterator lru;
  };
  // What a savepoint restores: the image each page had when it was first changed after the
  // savepoint (nullptr: the page was clean then), and the page count at the savepoint.
  struct SavepointFrame {
    int level = 0;
    uint32_t pageCount = 0;
    std::unordered_map<uint32_t, std::shared_ptr<Page>> before;
  };

  std::string path_;
  std::unique_ptr<platform::File> file_;
  OpenMode mode_;
  uint64_t fileSize_;
  uint32_t pageCount_;
  uint32_t encodingKey_ = 0;
  size_t capacity_ = 4096;
  mutable std::unordered_map<uint32_t, Slot> cache_;  // clean pages
  mutable std::list<uint32_t> lru_;                   // front = most recently used
  mutable PageStats stats_;

  bool inTransaction_ = false;
  // A build commit failed half-way: the file on disk is half-written.
  bool broken_ = false;
  uint32_t pageCountAtBegin_ = 0;
  std::unordered_map<uint32_t, std::shared_ptr<Page>> dirty_;
  std::vector<SavepointFrame> savepoints_;
  bool locked_ = false;

  // What the file looked like when this PageFile last read or wrote it.
  struct FileState {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t generation = 0;  // commits of this file in this process
    bool operator==(const FileState&) const = default;
  };
  FileState lastLook_;
  // The file held (its identity on disk); a commit of another connection gives the path another.
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  // Pages made by this PageFile that are still alive (in the cache, dirty, or held by a reader).
  std::shared_ptr<size_t> livePages_;
};

}  // namespace jet
