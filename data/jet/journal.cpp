// Jet engine — layer 1b: the rollback journal (see journal.h).
#include "data/jet/journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "data/jet/bytes.h"
#include "data/jet/error.h"

namespace jet {

namespace {

constexpr char kMagic[8] = {'Y', 'C', 'J', 'E', 'T', 'J', 'N', '1'};
// Format 1 recorded the database's identity (device, inode, birth time) where format 2 records
// the new size, the appended pages and page 0's sum; both are read.
constexpr uint32_t kFormat1 = 1;
constexpr uint32_t kFormat = 2;
constexpr size_t kHeaderSize = 64;
constexpr size_t kRecordSize = 4 + kJournalPageSize + 4 + 4;
constexpr uint32_t kFlagFirstPageChecksum = 1;
// Jet files stop at 2 GiB: no commit appends more pages than that.
constexpr uint32_t kMaxAppended = 0x80000000u / kJournalPageSize;

// CRC-32 (the reflected 0xEDB88320 polynomial) eight bytes at a time: table k gives the CRC of a
// byte followed by k zero bytes, so eight lookups take the register across eight bytes.
const std::array<std::array<uint32_t, 256>, 8>& CrcTables() {
  static const std::array<std::array<uint32_t, 256>, 8> tables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
      for (size_t k = 1; k < 8; ++k)
        t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
  }();
  return tables;
}

// The bytes at `offset` as far as they can be read.
size_t ReadAll(platform::File& file, uint8_t* data, size_t size, uint64_t offset) {
  size_t got = 0;
  file.ReadAt(offset, std::span(data, size), &got);
  return got;
}

struct Header {
  uint32_t format = kFormat;
  uint64_t originalSize = 0;
  uint32_t pageCount = 0;
  // Format 2 only.
  uint64_t newSize = 0;
  uint32_t firstAppended = 0;
  uint32_t appendedCount = 0;
  std::optional<uint32_t> firstPageChecksum;
};

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& h) {
  std::array<uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  PutLe32(out.data() + 8, kFormat);
  PutLe32(out.data() + 12, kJournalPageSize);
  PutLe64(out.data() + 16, h.originalSize);
  PutLe32(out.data() + 24, h.pageCount);
  PutLe64(out.data() + 28, h.newSize);
  PutLe32(out.data() + 36, h.firstAppended);
  PutLe32(out.data() + 40, h.appendedCount);
  PutLe32(out.data() + 44, h.firstPageChecksum.value_or(0));
  PutLe32(out.data() + 48, h.firstPageChecksum ? kFlagFirstPageChecksum : 0);
  PutLe32(out.data() + 60, Crc32(out.data(), 60));
  return out;
}

enum class HeaderState {
  kCutShort,       // not a whole header: cut short while it was written
  kUnknownFormat,  // a whole header of a format this version does not know
  kRead,
};

HeaderState DecodeHeader(const uint8_t* in, Header& h) {
  if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return HeaderState::kCutShort;
  if (Le32(in + 60) != Crc32(in, 60)) return HeaderState::kCutShort;
  h.format = Le32(in + 8);
  if ((h.format != kFormat1 && h.format != kFormat) || Le32(in + 12) != kJournalPageSize) {
    return HeaderState::kUnknownFormat;
  }
  h.originalSize = Le64(in + 16);
  h.pageCount = Le32(in + 24);
  // Format 1 goes on with the file's identity, which tells nothing about a copy of the file.
  if (h.format == kFormat1) return HeaderState::kRead;
  h.newSize = Le64(in + 28);
  h.firstAppended = Le32(in + 36);
  h.appendedCount = Le32(in + 40);
  if (Le32(in + 48) & kFlagFirstPageChecksum) h.firstPageChecksum = Le32(in + 44);
  if (h.appendedCount > kMaxAppended) return HeaderState::kUnknownFormat;
  return HeaderState::kRead;
}

// What a journal found beside a file says of it.
struct Fit {
  enum class Verdict {
    kFits,        // the file holds what the interrupted commit leaves: playing back undoes it
    kDoesNotFit,  // the file holds something else (`detail` says what)
    kUndecided,   // a format-1 journal that cannot show that it fits
  };
  Verdict verdict = Verdict::kFits;
  std::string detail;
};

Fit DoesNotFit(std::string detail) {
  return Fit{Fit::Verdict::kDoesNotFit, std::move(detail)};
}

// Playing the journal back writes the recorded pages and cuts the file to its former size. That
// may only undo the commit: every recorded page must hold its original bytes or the commit's, and
// every page past the former end must be one the commit appended. The file (or a copy of it) then
// holds what no other file holds, and the journal belongs to it whatever its name, folder or
// identity on disk.
Fit Examine(const Header& header, const std::vector<JournalPage>& pages,
            const std::vector<uint32_t>& appended, platform::File& file,
            const std::string& dbPath) {
  platform::FileInfo info;
  if (platform::Status status = file.Info(&info)) ThrowIo("cannot read", dbPath, status);
  const uint64_t size = info.size;
  // Nothing a commit does makes the file shorter before its journal is gone.
  if (size < header.originalSize) return DoesNotFit("it is shorter than when the change began");

  std::array<uint8_t, kJournalPageSize> now{};
  if (header.firstPageChecksum) {
    std::optional<uint32_t> written;
    for (const JournalPage& page : pages) {
      if (page.number == 0) written = page.newChecksum;
    }
    const bool fits = ReadAll(file, now.data(), now.size(), 0) == now.size() &&
                      (Crc32(now.data(), now.size()) == *header.firstPageChecksum ||
                       Crc32(now.data(), now.size()) == written);
    if (!fits) return DoesNotFit("its page 0, the database header, differs");
  }

  bool holdsWrittenPage = false;
  for (const JournalPage& page : pages) {
    size_t got = ReadAll(file, now.data(), now.size(),
                         static_cast<uint64_t>(page.number) * kJournalPageSize);
    const bool original = got == now.size() && now == page.original;
    const bool written = got == now.size() && Crc32(now.data(), now.size()) == page.newChecksum;
    if (!original && !written) {
      return DoesNotFit("page " + std::to_string(page.number) +
                        " holds neither its bytes from before the change nor those the change "
                        "wrote");
    }
    holdsWrittenPage = holdsWrittenPage || !original;
  }

  if (size == header.originalSize) return Fit{};
  if (header.format == kFormat1) {
    // No record of the appended pages: only a page holding the commit's bytes shows that this file
    // is the one the commit was writing (it writes the pages that existed before it appends).
    if (holdsWrittenPage) return Fit{};
    return Fit{Fit::Verdict::kUndecided, ""};
  }
  // Past the former end: pages the commit appended, as it wrote them or still zeros.
  const uint64_t first = (header.originalSize + kJournalPageSize - 1) / kJournalPageSize;
  const uint64_t end = (size + kJournalPageSize - 1) / kJournalPageSize;
  for (uint64_t number = first; number < end; ++number) {
    now.fill(0);
    size_t got = ReadAll(file, now.data(), now.size(), number * kJournalPageSize);
    // Not written yet (or a page the commit left out), whole or read short.
    if (std::all_of(now.begin(), now.end(), [](uint8_t b) { return b == 0; })) continue;
    const uint64_t index = number - header.firstAppended;
    const bool fits = number >= header.firstAppended && index < appended.size() &&
                      got == now.size() && Crc32(now.data(), now.size()) == appended[index];
    if (!fits) {
      return DoesNotFit("page " + std::to_string(number) +
                        " past its former end was not written by the change");
    }
  }
  return Fit{};
}

// What to do about a journal that is not played back, for every refusal.
std::string WhatToDo(const std::string& journalPath) {
  return "Nothing was changed. Keep the journal, it holds what the interrupted change overwrote: "
         "put it beside the database it was made for (a copy made after the interruption "
         "included) and open that database; or, if this is that database, check it with Access "
         "(Compact and Repair), then move '" +
         journalPath + "' out of its folder and try again.";
}

}  // namespace

void SyncFolderOf(const std::string& path) {
  // Some file systems do not open or flush folders; nothing more can be done there.
  platform::Env::Get().SyncFolder(platform::FolderOf(path));
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& t = CrcTables();
  crc = ~crc;
  while (size >= 8) {
    uint32_t low = crc ^ Le32(data);
    uint32_t high = Le32(data + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
    data += 8;
    size -= 8;
  }
  while (size-- > 0)
    crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void ThrowJournalIo(platform::Status status, const std::string& databasePath) {
  if (platform::IsDiskFull(status)) ThrowIo("", databasePath, status);
  ThrowIo("cannot write the journal of a change beside the database, in its folder", databasePath,
          status);
}

void WriteJournal(const std::string& journalPath, const std::string& databasePath,
                  const JournalContents& contents, bool waitForDisk) {
  platform::Env& env = platform::Env::Get();
  std::unique_ptr<platform::File> file;
  if (platform::Status status = env.Open(journalPath, platform::Access::kReadWrite,
                                         platform::Creation::kCreateAlways, &file)) {
    ThrowJournalIo(status, databasePath);
  }
  try {
    Header header;
    header.originalSize = contents.originalSize;
    header.pageCount = static_cast<uint32_t>(contents.pages.size());
    header.newSize = contents.newSize;
    header.firstAppended = contents.firstAppended;
    header.appendedCount = static_cast<uint32_t>(contents.appendedChecksums.size());
    header.firstPageChecksum = contents.firstPageChecksum;
    std::array<uint8_t, kHeaderSize> h = EncodeHeader(header);
    if (platform::Status status = file->WriteAt(0, h)) {
      ThrowJournalIo(status, databasePath);
    }
    std::vector<uint8_t> record(kRecordSize);
    uint64_t offset = kHeaderSize;
    for (const JournalPage& page : contents.pages) {
      PutLe32(record.data(), page.number);
      std::memcpy(record.data() + 4, page.original.data(), kJournalPageSize);
      PutLe32(record.data() + 4 + kJournalPageSize, page.newChecksum);
      PutLe32(record.data() + 8 + kJournalPageSize, Crc32(record.data(), 8 + kJournalPageSize));
      if (platform::Status status = file->WriteAt(offset, record)) {
        ThrowJournalIo(status, databasePath);
      }
      offset += kRecordSize;
    }
    std::vector<uint8_t> sums(4 * contents.appendedChecksums.size() + 4);
    for (size_t i = 0; i < contents.appendedChecksums.size(); ++i)
      PutLe32(sums.data() + 4 * i, contents.appendedChecksums[i]);
    PutLe32(sums.data() + sums.size() - 4, Crc32(sums.data(), sums.size() - 4));
    if (platform::Status status = file->WriteAt(offset, sums)) {
      ThrowJournalIo(status, databasePath);
    }
    if (waitForDisk) {
      if (platform::Status status = file->Sync()) {
        ThrowJournalIo(status, databasePath);
      }
    }
  } catch (...) {
    file.reset();
    env.Remove(journalPath);
    throw;
  }
  file.reset();
  if (waitForDisk) SyncFolderOf(journalPath);
}

void RemoveJournal(const std::string& journalPath, bool waitForDisk) {
  const platform::Status status = platform::Env::Get().Remove(journalPath);
  if (status && !platform::Is(status, std::errc::no_such_file_or_directory)) {
    ThrowIo("cannot remove the journal", journalPath, status);
  }
  if (waitForDisk) SyncFolderOf(journalPath);
}

Recovery RecoverFromJournal(const std::string& journalPath, platform::File& file,
                            const std::string& dbPath, bool justWritten) {
  std::unique_ptr<platform::File> journal;
  if (platform::Status status = platform::Env::Get().Open(
          journalPath, platform::Access::kRead, platform::Creation::kOpenExisting, &journal)) {
    if (platform::Is(status, std::errc::no_such_file_or_directory)) return Recovery::kNone;
    ThrowIo("cannot read the journal of an interrupted change", journalPath, status);
  }
  // A journal cut short while it was written: the commit had not begun to change the database
  // (it does so only once the whole journal is written), so there is nothing to undo.
  auto discard = [&] {
    journal.reset();
    RemoveJournal(journalPath);
    return Recovery::kDiscarded;
  };

  std::array<uint8_t, kHeaderSize> raw{};
  Header header;
  if (ReadAll(*journal, raw.data(), raw.size(), 0) != raw.size()) return discard();
  switch (DecodeHeader(raw.data(), header)) {
    case HeaderState::kCutShort:
      return discard();
    case HeaderState::kUnknownFormat:
      throw Error(Error::Kind::Corrupt,
                  "the journal '" + journalPath + "' of an interrupted change of the database '" +
                      dbPath + "' was written by another version of Year Change (journal format " +
                      std::to_string(Le32(raw.data() + 8)) +
                      "), which must open the database to undo that change. Nothing was "
                      "changed; keep the journal.");
    case HeaderState::kRead:
      break;
  }

  std::vector<JournalPage> pages;
  std::vector<uint8_t> record(kRecordSize);
  uint64_t offset = kHeaderSize;
  for (uint32_t i = 0; i < header.pageCount; ++i, offset += kRecordSize) {
    if (ReadAll(*journal, record.data(), record.size(), offset) != record.size() ||
        Le32(record.data() + 8 + kJournalPageSize) != Crc32(record.data(), 8 + kJournalPageSize)) {
      return discard();
    }
    JournalPage page;
    page.number = Le32(record.data());
    std::memcpy(page.original.data(), record.data() + 4, kJournalPageSize);
    page.newChecksum = Le32(record.data() + 4 + kJournalPageSize);
    pages.push_back(page);
  }
  std::vector<uint32_t> appended;
  if (header.format != kFormat1) {
    std::vector<uint8_t> sums(4 * static_cast<size_t>(header.appendedCount) + 4);
    if (ReadAll(*journal, sums.data(), sums.size(), offset) != sums.size() ||
        Le32(sums.data() + sums.size() - 4) != Crc32(sums.data(), sums.size() - 4)) {
      return discard();
    }
    for (uint32_t i = 0; i < header.appendedCount; ++i)
      appended.push_back(Le32(sums.data() + 4 * i));
  }
  journal.reset();

  if (!justWritten) {
    const Fit fit = Examine(header, pages, appended, file, dbPath);
    if (fit.verdict == Fit::Verdict::kDoesNotFit) {
      throw Error(Error::Kind::Corrupt,
                  "the journal '" + journalPath + "' of an interrupted change by Year Change " +
                      "does not fit the database '" + dbPath + "' (" + fit.detail +
                      "): the database was changed by another program after the interruption, "
                      "or the journal belongs to another database. " +
                      WhatToDo(journalPath));
    }
    if (fit.verdict == Fit::Verdict::kUndecided) {
      throw Error(Error::Kind::Corrupt,
                  "the journal '" + journalPath + "' of an interrupted change by Year Change " +
                      "was written by an earlier version, and whether it belongs to the "
                      "database '" +
                      dbPath +
                      "' cannot be told (the database is longer than before the change, and no "
                      "page of it holds what the change wrote). " +
                      WhatToDo(journalPath));
    }
  }

  for (const JournalPage& page : pages) {
    const uint64_t pageOffset = static_cast<uint64_t>(page.number) * kJournalPageSize;
    if (platform::Status status = file.WriteAt(pageOffset, page.original)) {
      ThrowIo("", dbPath, status);
    }
  }
  if (platform::Status status = file.SetSize(header.originalSize)) ThrowIo("", dbPath, status);
  if (platform::Status status = file.Sync()) ThrowIo("", dbPath, status);
  RemoveJournal(journalPath);
  return Recovery::kReplayed;
}

}  // namespace jet
