// The pager: a commit reaches the file whole or not at all. A failing disk, a killed process and a
// journal that belongs to another file must all leave the database exactly as before; a present
// lock file or another writer keeps a change out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "data/jet/bytes.h"
#include "data/jet/database.h"
#include "data/jet/journal.h"
#include "data/jet/page_file.h"
#include "data/jet/usage_map.h"
#include "tests/fixtures/faulty_env.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/fixtures/process.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::OpenMode;
using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

// Changes three existing pages and adds two, as a real change would.
void ChangeSomePages(jet::PageFile& file) {
  for (uint32_t page : {5u, 9u, 20u})
    file.MarkDirty(page).bytes[100] ^= 0xFF;
  for (int i = 0; i < 2; ++i)
    file.MarkDirty(file.AppendPage()).bytes[0] = 0x01;
}

// Adds three pages and changes none that existed: a commit whose journal records no page.
void AppendPagesOnly(jet::PageFile& file) {
  for (int i = 0; i < 3; ++i)
    file.MarkDirty(file.AppendPage()).bytes[0] = 0x01;
}

// A child process changes the file (ChangeSomePages unless told) and is killed after
// `pagesWritten` page writes of its commit; true when it died as meant.
bool KilledDuringCommit(const std::string& path, int pagesWritten,
                        void (*change)(jet::PageFile&) = ChangeSomePages) {
  return fixtures::RunInChild([&] {
           fixtures::FaultyEnv env;
           auto file = jet::PageFile::Open(path, OpenMode::kJournal);
           file->Begin();
           change(*file);
           env.KillAfterWrites(pagesWritten, path);
           file->Commit();
         })
      .killed;
}

// The journal beside `from` goes beside `to` under that file's name.
void CopyJournal(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(jet::JournalPathFor(from), jet::JournalPathFor(to),
                             std::filesystem::copy_options::overwrite_existing);
}

// Opening `path` fails with a message naming the journal beside it, and file and journal stay as
// they were. Returns the message.
std::string ExpectJournalRefused(const std::string& path) {
  const std::string journal = jet::JournalPathFor(path);
  const std::vector<uint8_t> file = ReadFileBytes(path);
  const std::vector<uint8_t> journalBytes = ReadFileBytes(journal);
  std::string message;
  try {
    jet::PageFile::Open(path, OpenMode::kJournal);
    ADD_FAILURE() << "opened a file whose journal does not fit it";
  } catch (const jet::Error& e) {
    message = e.what();
    EXPECT_EQ(e.kind(), jet::Error::Kind::Corrupt) << message;
    EXPECT_NE(message.find("'" + journal + "'"), std::string::npos) << message;
  }
  EXPECT_EQ(ReadFileBytes(path), file);
  EXPECT_EQ(ReadFileBytes(journal), journalBytes);
  return message;
}

TEST(Pager, JournalChecksumsAreCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(jet::Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  // Eight bytes at a time or one: the same sum, and a sum can be carried on.
  std::vector<uint8_t> bytes(4099);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  uint32_t whole = jet::Crc32(bytes.data(), bytes.size());
  uint32_t parts = jet::Crc32(bytes.data() + 5, bytes.size() - 5, jet::Crc32(bytes.data(), 5));
  EXPECT_EQ(whole, parts);
}

TEST(Pager, CommitWritesAndRollbackLeavesTheFile) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  {
    auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
    file->Begin();
    ChangeSomePages(*file);
    EXPECT_EQ(file->Fetch(5)->bytes[100], before[5 * 4096 + 100] ^ 0xFF);  // readers see it
    file->Rollback();
    EXPECT_EQ(file->Fetch(5)->bytes[100], before[5 * 4096 + 100]);
  }
  EXPECT_EQ(ReadFileBytes(copy.path()), before);

  {
    auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
    file->Begin();
    ChangeSomePages(*file);
    file->Commit();
  }
  const std::vector<uint8_t> after = ReadFileBytes(copy.path());
  ASSERT_EQ(after.size(), before.size() + 2 * 4096);
  EXPECT_EQ(after[9 * 4096 + 100], before[9 * 4096 + 100] ^ 0xFF);
  EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
}

TEST(Pager, SavepointRollbackRestoresOnlyWhatCameAfter) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  file->Begin();
  file->MarkDirty(5).bytes[0] = 0x77;
  uint32_t pages = file->pageCount();
  file->Savepoint(0);
  file->MarkDirty(5).bytes[1] = 0x66;
  file->MarkDirty(6).bytes[1] = 0x66;
  file->AppendPage();
  file->RollbackToSavepoint(0);
  EXPECT_EQ(file->Fetch(5)->bytes[0], 0x77);
  EXPECT_NE(file->Fetch(5)->bytes[1], 0x66);
  EXPECT_NE(file->Fetch(6)->bytes[1], 0x66);
  EXPECT_EQ(file->pageCount(), pages);
  file->Rollback();
}

TEST(Pager, AFailingDiskLeavesTheFileAsItWas) {
  // Failures while the journal is written (its header, its list of appended pages), at the first
  // page, after one page and after every page that existed (the journal takes five writes).
  for (int failAfter : {0, 4, 5, 6, 8}) {
    SCOPED_TRACE("failing after " + std::to_string(failAfter) + " writes");
    TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
    const std::vector<uint8_t> before = ReadFileBytes(copy.path());
    std::optional<fixtures::FaultyEnv> env(std::in_place);
    auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
    file->Begin();
    ChangeSomePages(*file);
    env->FailWritesAfter(failAfter);
    try {
      file->Commit();
      ADD_FAILURE() << "the commit succeeded";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), jet::Error::Kind::Io);
      EXPECT_NE(std::string(e.what()).find("no space left on device ("), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(copy.path()), std::string::npos) << e.what();
    }
    env.reset();
    EXPECT_FALSE(file->inTransaction());
    file.reset();
    EXPECT_EQ(ReadFileBytes(copy.path()), before);
    EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
  }
}

// A child process commits and is killed after some page writes; the next open replays the
// journal it left.
TEST(Pager, AKilledCommitIsUndoneAtTheNextOpen) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  for (int killAfter : {1, 3, 5}) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " page writes");
    TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
    const std::vector<uint8_t> before = ReadFileBytes(copy.path());
    ASSERT_TRUE(KilledDuringCommit(copy.path(), killAfter)) << "the child was meant to die";
    EXPECT_TRUE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
    EXPECT_NE(ReadFileBytes(copy.path()), before);

    auto database = jet::Database::Open(copy.path(), "", OpenMode::kReadOnly);
    EXPECT_EQ(ReadFileBytes(copy.path()), before);
    EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
    EXPECT_EQ(database->Table("ACC_MASTER_2019_2020").rowCount, 306u);
  }
}

// Pages cut off the end of the file are not in the journal: the file is cut only once the commit
// stands, so a commit killed before that is undone with those pages whole.
TEST(Pager, AShorterFileIsCutOnlyOnceTheCommitStands) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  const auto pages = static_cast<uint32_t>(before.size() / 4096);
  auto shrink = [&](jet::PageFile& file) {
    file.Begin();
    file.MarkDirty(5).bytes[100] ^= 0xFF;
    file.ShrinkTo(pages - 4);
  };
  const fixtures::ChildEnd end = fixtures::RunInChild([&] {
    fixtures::FaultyEnv env;
    auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
    shrink(*file);
    env.KillAfterWrites(1, copy.path());  // killed once page 5 is written
    file->Commit();
  });
  ASSERT_TRUE(end.killed) << "the child was meant to die";
  jet::PageFile::Open(copy.path(), OpenMode::kJournal).reset();  // replays the journal
  EXPECT_EQ(ReadFileBytes(copy.path()), before);

  auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  shrink(*file);
  file->Commit();
  EXPECT_EQ(std::filesystem::file_size(copy.path()), (pages - 4) * 4096ull);
  EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
}

// The journal and the database copied to another folder after the crash (a backup, a stick,
// another computer): other files on disk, the same contents. The copy is repaired as the original
// would be, and the original keeps its journal.
TEST(Pager, AKilledCommitIsUndoneInACopyOfTheFolder) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  for (int killAfter : {1, 5}) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " page writes");
    TempFile original(ReadFileBytes(FixturePath("company.mdb")));
    const std::vector<uint8_t> before = ReadFileBytes(original.path());
    ASSERT_TRUE(KilledDuringCommit(original.path(), killAfter)) << "the child was meant to die";
    TempFile copy(ReadFileBytes(original.path()));
    CopyJournal(original.path(), copy.path());

    jet::Database::Open(copy.path(), "", OpenMode::kJournal).reset();
    EXPECT_EQ(ReadFileBytes(copy.path()), before);
    EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
    fixtures::ExpectSoundJetFile(copy.path());
    EXPECT_TRUE(std::filesystem::exists(jet::JournalPathFor(original.path())));
  }
}

// A journal left by an interrupted change of a file of this name, which was then replaced by
// another database: it is not played, and nothing is deleted.
TEST(Pager, AJournalOfAnotherFileIsNeverPlayedIntoThisOne) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  ASSERT_TRUE(KilledDuringCommit(copy.path(), 2));
  std::filesystem::remove(copy.path());
  std::filesystem::copy_file(FixturePath("company-pw.mdb"), copy.path());
  ExpectJournalRefused(copy.path());
}

// Playing back a journal that records no page only cuts the file to its former size: it is played
// into its own file (or a copy), and beside another one it cuts nothing, even where the first
// pages of both agree.
TEST(Pager, AJournalOfAppendedPagesOnlyCutsOnlyItsOwnFile) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempFile original(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(original.path());
  ASSERT_TRUE(KilledDuringCommit(original.path(), 1, AppendPagesOnly));
  ASSERT_EQ(std::filesystem::file_size(original.path()), before.size() + 4096);

  TempFile copy(ReadFileBytes(original.path()));
  CopyJournal(original.path(), copy.path());
  jet::PageFile::Open(copy.path(), OpenMode::kJournal).reset();
  EXPECT_EQ(ReadFileBytes(copy.path()), before);
  EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
  fixtures::ExpectSoundJetFile(copy.path());

  // The same database, grown since by pages of another change.
  std::vector<uint8_t> grown = before;
  grown.resize(before.size() + 2 * 4096, 0x02);
  TempFile other(grown);
  CopyJournal(original.path(), other.path());
  ExpectJournalRefused(other.path());
}

// A journal as the earlier version wrote it (format 1: the file's identity where format 2 keeps
// sums of page 0 and the appended pages) is still read: played when the file holds what the
// commit wrote, refused when nothing shows that it belongs.
TEST(Pager, AJournalOfTheEarlierFormatIsStillRead) {
  struct Case {
    const char* name;
    std::vector<uint32_t> recorded;  // pages in the journal
    std::vector<uint32_t> written;   // of those, the pages the commit had written
    bool played;
  };
  const Case cases[] = {
      {"half written", {5, 9}, {5}, true},
      {"no page written", {5, 9}, {}, false},
      {"no page recorded", {}, {}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
    std::vector<uint8_t> file = ReadFileBytes(copy.path());
    const std::vector<uint8_t> before = file;

    std::vector<uint8_t> journal(64);
    std::memcpy(journal.data(), "YCJETJN1", 8);
    jet::PutLe32(journal.data() + 8, 1);
    jet::PutLe32(journal.data() + 12, 4096);
    jet::PutLe64(journal.data() + 16, before.size());
    jet::PutLe32(journal.data() + 24, static_cast<uint32_t>(test.recorded.size()));
    jet::PutLe64(journal.data() + 36, 12345);  // an inode, of no file here
    jet::PutLe32(journal.data() + 60, jet::Crc32(journal.data(), 60));
    for (uint32_t page : test.recorded) {
      uint8_t* bytes = file.data() + page * 4096;
      std::vector<uint8_t> record(4 + 4096 + 8);
      jet::PutLe32(record.data(), page);
      std::memcpy(record.data() + 4, bytes, 4096);
      bytes[100] ^= 0xFF;  // what the commit writes
      jet::PutLe32(record.data() + 4100, jet::Crc32(bytes, 4096));
      jet::PutLe32(record.data() + 4104, jet::Crc32(record.data(), 4104));
      journal.insert(journal.end(), record.begin(), record.end());
      if (std::ranges::find(test.written, page) == test.written.end()) bytes[100] ^= 0xFF;
    }
    file.resize(file.size() + 4096, 0x01);  // a page the commit appended
    {
      std::ofstream(copy.path(), std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
      std::ofstream(jet::JournalPathFor(copy.path()), std::ios::binary)
          .write(reinterpret_cast<const char*>(journal.data()), std::ssize(journal));
    }

    if (test.played) {
      jet::PageFile::Open(copy.path(), OpenMode::kJournal).reset();
      EXPECT_EQ(ReadFileBytes(copy.path()), before);
      EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
      fixtures::ExpectSoundJetFile(copy.path());
    } else {
      ExpectJournalRefused(copy.path());
    }
  }
}

// After the interruption another program changed a page the journal would restore: playing it
// back would undo that change, so the file is refused and both stay as they are.
TEST(Pager, AJournalIsNotPlayedOverChangesMadeSince) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  ASSERT_TRUE(KilledDuringCommit(copy.path(), 2));
  {
    std::fstream f(copy.path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(9 * 4096 + 200);
    f.put('\x42');
  }
  const std::string message = ExpectJournalRefused(copy.path());
  EXPECT_NE(message.find("changed by another program"), std::string::npos) << message;
  EXPECT_NE(message.find("page 9 "), std::string::npos) << message;
}

TEST(Pager, AnotherWriterOrTheProductsLockFileKeepsChangesOut) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  auto first = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  auto second = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  first->Begin();
  try {
    second->Begin();
    ADD_FAILURE() << "two writers at once";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::InUse) << e.what();
  }
  first->Rollback();
  second->Begin();  // free again
  second->Rollback();

  std::ofstream(jet::LockFilePathFor(copy.path())) << "";
  try {
    first->Begin();
    ADD_FAILURE() << "wrote while the product had the file open";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::InUse);
    EXPECT_NE(std::string(e.what()).find("already in use"), std::string::npos) << e.what();
  }
}

// A file this user may read but not change is opened for reading, and a change is refused at
// its start: no permission (EACCES), a read-only file system (EROFS), an immutable file (EPERM).
TEST(Pager, AFileThatMayOnlyBeReadIsOpenedForReading) {
  for (const int error : {EACCES, EROFS, EPERM}) {
    SCOPED_TRACE(std::strerror(error));
    TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
    fixtures::FaultyEnv env;
    env.RefuseWritingOpens(copy.path(), error);
    jet_test::ExpectReadOnlyOpen(copy.path());
  }
}

TEST(Pager, AnotherConnectionsCommitIsSeen) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  auto reader = jet::PageFile::Open(copy.path(), OpenMode::kReadOnly);
  uint8_t before = reader->Fetch(5)->bytes[100];
  EXPECT_FALSE(reader->ChangedSinceLastLook());
  auto writer = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  writer->Begin();
  writer->MarkDirty(5).bytes[100] ^= 0xFF;
  writer->Commit();
  EXPECT_TRUE(reader->ChangedSinceLastLook());
  EXPECT_EQ(reader->Fetch(5)->bytes[100], before ^ 0xFF);
}

TEST(Pager, EncodedPagesAreEncodedAgainWhenWritten) {
  TempFile copy(ReadFileBytes(FixturePath("encoded.mdb")));
  {
    auto database = jet::Database::Open(copy.path(), "", OpenMode::kJournal);
    database->Begin();
    database->file().MarkDirty(2);  // unchanged content, written back
    database->Commit();
  }
  EXPECT_EQ(ReadFileBytes(copy.path()), ReadFileBytes(FixturePath("encoded.mdb")));
}

// The global map grows with the file: its inline row lengthens while page 1 has room, and turns
// into a reference map (bitmap pages of its own) when it has none; freed pages far out are then
// still found and handed out again.
TEST(PageAllocatorTest, TheGlobalMapBecomesAReferenceMapWhenPageOneIsFull) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  {
    auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
    file->Begin();
    // Leave page 1 little room: its second row (zeros whose use is unknown) made longer.
    {
      jet::DataPageEditor page1(file->MarkDirty(1));
      std::vector<uint8_t> zeros(3850, 0);
      page1.Replace(1, zeros, page1.Flags(1));
    }
    jet::PageAllocator allocator(*file);
    ASSERT_EQ(allocator.FreePages().size(), 0u);
    std::vector<uint32_t> appended;
    for (int i = 0; i < 5000; ++i)
      appended.push_back(allocator.Allocate());
    allocator.Free(appended[10]);    // inside what the inline row can still cover
    allocator.Free(appended[4990]);  // too far for page 1's room: the map changes form
    EXPECT_TRUE(allocator.FreePages().contains(appended[4990]));
    file->Commit();
  }
  fixtures::ExpectSoundJetFile(copy.path());
  auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  jet::UsageMap global = jet::UsageMap::Read(*file, jet::kGlobalUsageMap);
  EXPECT_EQ(global.kind(), jet::UsageMap::Kind::Reference);
  file->Begin();
  jet::PageAllocator allocator(*file);
  EXPECT_EQ(allocator.FreePages().size(), 2u);
  uint32_t first = allocator.Allocate();
  uint32_t second = allocator.Allocate();
  EXPECT_EQ(std::vector<uint32_t>({first, second}), std::vector<uint32_t>({309 + 10, 309 + 4990}));
  EXPECT_TRUE(allocator.FreePages().empty());
  file->Rollback();
}

}  // namespace
