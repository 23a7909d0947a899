// Jet engine — layer 1b: the rollback journal (see journal.h). Relies on the platform seam's files
// only.
#include "data/jet/journal.h"

#include <array>
#include <cstring>
#include <memory>

#include "data/jet/bytes.h"
#include "data/jet/error.h"

namespace jet {

namespace {

constexpr char kMagic[8] = {'Y', 'C', 'J', 'E', 'T', 'J', 'N', '1'};
constexpr uint32_t kFormat = 1;
constexpr size_t kHeaderSize = 64;
constexpr size_t kRecordSize = 4 + kJournalPageSize + 4 + 4;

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
  uint64_t originalSize = 0;
  uint32_t pageCount = 0;
  FileIdentity identity;
};

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& h) {
  std::array<uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  PutLe32(out.data() + 8, kFormat);
  PutLe32(out.data() + 12, kJournalPageSize);
  PutLe64(out.data() + 16, h.originalSize);
  PutLe32(out.data() + 24, h.pageCount);
  PutLe64(out.data() + 28, h.identity.device);
  PutLe64(out.data() + 36, h.identity.inode);
  PutLe64(out.data() + 44, static_cast<uint64_t>(h.identity.birthNs));
  PutLe32(out.data() + 60, Crc32(out.data(), 60));
  return out;
}

bool DecodeHeader(const uint8_t* in, Header& h) {
  if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return false;
  if (Le32(in + 60) != Crc32(in, 60)) return false;
  if (Le32(in + 8) != kFormat || Le32(in + 12) != kJournalPageSize) return false;
  h.originalSize = Le64(in + 16);
  h.pageCount = Le32(in + 24);
  h.identity.device = Le64(in + 28);
  h.identity.inode = Le64(in + 36);
  h.identity.birthNs = static_cast<int64_t>(Le64(in + 44));
  return true;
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

FileIdentity FileIdentity::Of(platform::File& file) {
  FileIdentity id;
  platform::FileInfo info;
  if (!file.Info(&info)) {
    id.device = info.identity.volume;
    id.inode = info.identity.file;
    id.birthNs = info.createdNs;
  }
  return id;
}

void ThrowJournalIo(platform::Status status, const std::string& journalPath,
                    const std::string& databasePath) {
  if (platform::IsDiskFull(status)) ThrowIo("", databasePath, status);
  ThrowIo("cannot write the journal of a change", journalPath, status);
}

void WriteJournal(const std::string& journalPath, const std::string& databasePath,
                  const FileIdentity& identity, uint64_t originalSize,
                  const std::vector<JournalPage>& pages, bool waitForDisk) {
  platform::Env& env = platform::Env::Get();
  std::unique_ptr<platform::File> file;
  if (platform::Status status = env.Open(journalPath, platform::Access::kReadWrite,
                                         platform::Creation::kCreateAlways, &file)) {
    ThrowJournalIo(status, journalPath, databasePath);
  }
  try {
    Header header{originalSize, static_cast<uint32_t>(pages.size()), identity};
    std::array<uint8_t, kHeaderSize> h = EncodeHeader(header);
    if (platform::Status status = file->WriteAt(0, h)) {
      ThrowJournalIo(status, journalPath, databasePath);
    }
    std::vector<uint8_t> record(kRecordSize);
    uint64_t offset = kHeaderSize;
    for (const JournalPage& page : pages) {
      PutLe32(record.data(), page.number);
      std::memcpy(record.data() + 4, page.original.data(), kJournalPageSize);
      PutLe32(record.data() + 4 + kJournalPageSize, page.newChecksum);
      PutLe32(record.data() + 8 + kJournalPageSize, Crc32(record.data(), 8 + kJournalPageSize));
      if (platform::Status status = file->WriteAt(offset, record)) {
        ThrowJournalIo(status, journalPath, databasePath);
      }
      offset += kRecordSize;
    }
    if (waitForDisk) {
      if (platform::Status status = file->Sync()) {
        ThrowJournalIo(status, journalPath, databasePath);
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
                            const std::string& dbPath) {
  std::unique_ptr<platform::File> journal;
  if (platform::Status status = platform::Env::Get().Open(
          journalPath, platform::Access::kRead, platform::Creation::kOpenExisting, &journal)) {
    if (platform::Is(status, std::errc::no_such_file_or_directory)) return Recovery::kNone;
    ThrowIo("cannot read the journal of an interrupted change", journalPath, status);
  }

  std::array<uint8_t, kHeaderSize> raw{};
  Header header;
  // A journal without a valid header was cut short before the database was touched.
  if (ReadAll(*journal, raw.data(), raw.size(), 0) != raw.size() ||
      !DecodeHeader(raw.data(), header)) {
    journal.reset();
    RemoveJournal(journalPath);
    return Recovery::kDiscarded;
  }
  FileIdentity current = FileIdentity::Of(file);
  bool sameFile = header.identity == current;

  std::vector<JournalPage> pages;
  std::vector<uint8_t> record(kRecordSize);
  for (uint32_t i = 0; i < header.pageCount; ++i) {
    uint64_t offset = kHeaderSize + static_cast<uint64_t>(i) * kRecordSize;
    if (ReadAll(*journal, record.data(), record.size(), offset) != record.size() ||
        Le32(record.data() + 8 + kJournalPageSize) != Crc32(record.data(), 8 + kJournalPageSize)) {
      // Cut short while it was written: the commit had not begun to change the database.
      journal.reset();
      RemoveJournal(journalPath);
      return Recovery::kDiscarded;
    }
    JournalPage page;
    page.number = Le32(record.data());
    std::memcpy(page.original.data(), record.data() + 4, kJournalPageSize);
    page.newChecksum = Le32(record.data() + 4 + kJournalPageSize);
    pages.push_back(page);
  }
  journal.reset();

  // A journal of another file that now has the name (a copy put in place of a deleted one) must
  // never be played into it.
  if (!sameFile) {
    RemoveJournal(journalPath);
    return Recovery::kDiscarded;
  }
  // Every page must still hold either its original bytes or the bytes the commit wrote. One that
  // holds neither was changed since (the accounting program opened the file after the
  // interruption): playing the journal back would undo that change, so nothing is played back
  // and the file is not opened.
  std::array<uint8_t, kJournalPageSize> now{};
  for (const JournalPage& page : pages) {
    size_t got = ReadAll(file, now.data(), now.size(),
                         static_cast<uint64_t>(page.number) * kJournalPageSize);
    if (got == 0) continue;  // beyond the end: the commit did not reach it
    bool fits = got == now.size() &&
                (now == page.original || Crc32(now.data(), now.size()) == page.newChecksum);
    if (!fits) {
      throw Error(Error::Kind::Corrupt,
                  "the database was changed by another program after a change by Year Change "
                  "was interrupted, so that change cannot be undone safely (" +
                      dbPath +
                      "). Check the database with Access (Compact and Repair), then "
                      "delete '" +
                      journalPath + "' and try again.");
    }
  }

  for (const JournalPage& page : pages) {
    const uint64_t offset = static_cast<uint64_t>(page.number) * kJournalPageSize;
    if (platform::Status status = file.WriteAt(offset, page.original)) {
      ThrowIo("", dbPath, status);
    }
  }
  if (platform::Status status = file.SetSize(header.originalSize)) ThrowIo("", dbPath, status);
  if (platform::Status status = file.Sync()) ThrowIo("", dbPath, status);
  RemoveJournal(journalPath);
  return Recovery::kReplayed;
}

}  // namespace jet
