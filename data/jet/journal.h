// Jet engine — layer 1b: the rollback journal beside a database file. Relies on the platform
// seam's files only. The pager (page_file.h) writes a journal before it changes a file that already
// existed and deletes it once the change is on disk; opening a file replays a journal left by a
// crash. See page_file.h for the steps of a commit and what a crash at each step leaves.
//
// Layout (all integers little-endian): a 64-byte header — "YCJETJN1", format 1, page size, the
// database's size before the change, the number of page records, the database's device, inode and
// birth time (nanoseconds, 0 when the file system does not keep one), a CRC-32 of the header —
// then one record per page: page number, the page's 4096 original bytes as stored, the CRC-32 of
// the bytes the commit is about to write there, and a CRC-32 of the record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os.h"

namespace jet {

inline constexpr uint32_t kJournalPageSize = 4096;

// Which file a journal belongs to; a journal is only ever replayed into that file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t birthNs = 0;  // 0: unknown

  static FileIdentity Of(platform::File& file);
  bool operator==(const FileIdentity&) const = default;
};

struct JournalPage {
  uint32_t number = 0;
  std::array<uint8_t, kJournalPageSize> original{};
  uint32_t newChecksum = 0;  // CRC-32 of the page as the commit writes it
};

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Flushes the entries of the folder holding `path`, so that a file created, renamed or removed
// there survives a power loss (as far as the file system allows).
void SyncFolderOf(const std::string& path);

// Writes the journal of a change of `databasePath` and, with `waitForDisk`, flushes it and its
// folder to disk. Throws Error::Io (the journal is then removed again, as far as possible), as
// ThrowJournalIo says.
void WriteJournal(const std::string& journalPath, const std::string& databasePath,
                  const FileIdentity& identity, uint64_t originalSize,
                  const std::vector<JournalPage>& pages, bool waitForDisk = true);

// A journal write that failed with `err`. The journal sits beside its database on the same disk,
// so a full disk or a spent quota is reported against the database, the file the user knows
// ("no space left on device (/data/NTR/NTR_2019_2020.mdb)"); anything else names the journal.
[[noreturn]] void ThrowJournalIo(platform::Status status, const std::string& journalPath,
                                 const std::string& databasePath);

// Deletes the journal and, with `waitForDisk`, flushes its folder, so the deletion survives a power
// loss. Throws Error::Io when the journal cannot be removed.
void RemoveJournal(const std::string& journalPath, bool waitForDisk = true);

enum class Recovery {
  kNone,       // no journal
  kReplayed,   // a journal of this file was played back: the file is as before the interrupted
               // commit
  kDiscarded,  // an incomplete journal (the file was never touched) or one of another file
};

// Plays back the journal at journalPath into the open database `file` (read-write; the caller
// holds the write lock), truncates the file to its former size, flushes it and removes the
// journal. Throws Error::Io when the journal cannot be read or the file not written; the journal
// then stays for the next attempt.
Recovery RecoverFromJournal(const std::string& journalPath, platform::File& file,
                            const std::string& dbPath);

}  // namespace jet
