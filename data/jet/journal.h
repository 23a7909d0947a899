// Jet engine — layer 1b: the rollback journal beside a database file. The pager (page_file.h)
// writes a journal before it changes a file that already existed and deletes it once the change is
// on disk; opening a file replays a journal left by a crash. See page_file.h for the steps of a
// commit and what a crash at each step leaves.
//
// Layout (all integers little-endian; FORMAT.md §14 has the table): a 64-byte header — "YCJETJN1",
// format 2, page size, the database's size before the change, the number of page records, the
// size the change gives the database, the first page it appends and how many it appends, a CRC-32
// of page 0 before the change, flags, a CRC-32 of the header — then one record per changed page:
// page number, the page's 4096 original bytes as stored, the CRC-32 of the bytes the commit is
// about to write there, and a CRC-32 of the record; then the CRC-32 of every appended page as the
// commit writes it, followed by a CRC-32 of that list. Format 1 (an earlier version) has the same
// header up to the record count, then the database's device, inode and birth time, and neither
// the page-0 sum nor the appended pages; it is still read and played back.
//
// Whether a journal belongs to the file beside it is decided by what both hold, not by the file's
// identity, so that a copy of a folder (a backup, another disk, another computer) made after a
// crash is repaired like the original: see RecoverFromJournal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os.h"

namespace jet {

inline constexpr uint32_t kJournalPageSize = 4096;

struct JournalPage {
  uint32_t number = 0;
  std::array<uint8_t, kJournalPageSize> original{};
  uint32_t newChecksum = 0;  // CRC-32 of the page as the commit writes it
};

// What a journal records of one commit.
struct JournalContents {
  uint64_t originalSize = 0;  // the database's size before the commit; replay cuts it back to this
  uint64_t newSize = 0;       // the size the commit gives it
  // CRC-32 of page 0 as stored before the commit; none when the file has no whole page 0.
  std::optional<uint32_t> firstPageChecksum;
  std::vector<JournalPage> pages;  // every page that existed and is about to change
  // The pages the commit appends, from page `firstAppended` on: the CRC-32 of each as the commit
  // writes it (a page it leaves out reads as zeros, and is recorded so).
  uint32_t firstAppended = 0;
  std::vector<uint32_t> appendedChecksums;
};

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Flushes the entries of the folder holding `path`, so that a file created, renamed or removed
// there survives a power loss (as far as the file system allows).
void SyncFolderOf(const std::string& path);

// Writes the journal of a change of `databasePath` and, with `waitForDisk`, flushes it and its
// folder to disk. Throws Error::Io (the journal is then removed again, as far as possible), as
// ThrowJournalIo says.
void WriteJournal(const std::string& journalPath, const std::string& databasePath,
                  const JournalContents& contents, bool waitForDisk = true);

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
  kReplayed,   // the journal was played back: the file is as before the interrupted commit
  kDiscarded,  // an incomplete journal: it was cut short while it was written, before the commit
               // touched the database
};

// Plays back the journal at journalPath into the open database `file` (read-write; the caller
// holds the write lock), truncates the file to its former size, flushes it and removes the
// journal.
//
// A journal found beside a file (`justWritten` false) is played back only when the file holds
// what the interrupted commit leaves: every recorded page either its original bytes or the bytes
// the commit wrote, page 0 as it was, the file no shorter than it was, and every page past its
// former end one the commit appended (its bytes, or zeros where it was not written yet) — so
// that playing back can only undo the commit, into the file or into any copy of it. A journal
// that does not fit (another program changed the file since, or the journal belongs to another
// database), one of an unknown format, and one of format 1 that cannot show that it fits (the
// file is longer than before and no recorded page holds new bytes) are refused with
// Error::Corrupt, naming the journal and saying what to do; file and journal are left as they
// are. `justWritten`: the failing commit that wrote the journal undoes itself at once, so it is
// played back without those questions (a page the failure left half-written included).
//
// Throws Error::Io when the journal cannot be read or the file not written; the journal then
// stays for the next attempt.
Recovery RecoverFromJournal(const std::string& journalPath, platform::File& file,
                            const std::string& dbPath, bool justWritten = false);

}  // namespace jet
