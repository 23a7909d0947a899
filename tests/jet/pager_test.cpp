// The pager: a commit reaches the file whole or not at all, for every program that reads it. A
// failing disk and a killed process leave the database exactly as before (a commit is made in a
// copy renamed over the file); a journal of an earlier version's in-place commit is still played
// back, but never into a file it does not belong to; a present lock file or another writer keeps a
// change out; readers see each commit whole, from their next statement on.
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
#include "platform/os.h"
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

// Makes the file shorter by four pages and changes page 5.
void ShrinkAndChange(jet::PageFile& file) {
  file.MarkDirty(5).bytes[100] ^= 0xFF;
  file.ShrinkTo(file.pageCount() - 4);
}

// A child process changes the file (ChangeSomePages unless told) and is killed after `writes`
// writes of its commit to any file; true when it died as meant.
bool KilledDuringCommit(const std::string& path, int writes,
                        void (*change)(jet::PageFile&) = ChangeSomePages) {
  return fixtures::RunInChild([&] {
           fixtures::FaultyEnv env;
           auto file = jet::PageFile::Open(path, OpenMode::kJournal);
           file->Begin();
           change(*file);
           env.KillAfterWrites(writes);
           file->Commit();
         })
      .killed;
}

// The names in the file's folder other than its own.
std::vector<std::string> OthersBeside(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    if (entry.path() != std::filesystem::path(path)) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::ranges::sort(names);
  return names;
}

// What an earlier version (which wrote pages in place behind a journal) left when it was killed
// in a commit that changes pages 5, 9 and 20 and appends two pages (or, `appendOnly`, only appends
// three): the whole journal, and the first `pagesWritten` of those pages written in place, in the
// order that version wrote them.
void LeaveInterruptedInPlaceCommit(const std::string& path, int pagesWritten,
                                   bool appendOnly = false) {
  std::vector<uint8_t> file = ReadFileBytes(path);
  const auto pageCount = static_cast<uint32_t>(file.size() / 4096);
  jet::JournalContents journal;
  journal.originalSize = file.size();
  journal.firstPageChecksum = jet::Crc32(file.data(), 4096);
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;  // page, new bytes
  if (!appendOnly) {
    for (uint32_t page : {5u, 9u, 20u}) {
      jet::JournalPage record;
      record.number = page;
      std::memcpy(record.original.data(), file.data() + page * 4096, 4096);
      std::vector<uint8_t> changed(file.begin() + page * 4096, file.begin() + (page + 1) * 4096);
      changed[100] ^= 0xFF;
      record.newChecksum = jet::Crc32(changed.data(), changed.size());
      journal.pages.push_back(record);
      writes.emplace_back(page, changed);
    }
  }
  journal.firstAppended = pageCount;
  const uint32_t appended = appendOnly ? 3 : 2;
  for (uint32_t i = 0; i < appended; ++i) {
    std::vector<uint8_t> page(4096, 0);
    page[0] = 0x01;
    journal.appendedChecksums.push_back(jet::Crc32(page.data(), page.size()));
    writes.emplace_back(pageCount + i, page);
  }
  journal.newSize = file.size() + appended * 4096ull;
  jet::WriteJournal(jet::JournalPathFor(path), path, journal, false);
  for (int i = 0; i < pagesWritten && i < std::ssize(writes); ++i) {
    const auto& [page, bytes] = writes[static_cast<size_t>(i)];
    if (file.size() < (page + 1) * 4096ull) file.resize((page + 1) * 4096ull, 0);
    std::memcpy(file.data() + page * 4096ull, bytes.data(), 4096);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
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
  // The copy of the whole file, each page written into it (the first three overwrite what the
  // copy holds, which a full disk still allows: then the appended pages fail).
  for (int failAfter : {0, 1, 3, 4, 5}) {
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
    EXPECT_EQ(ReadFileBytes(copy.path()), before);
    EXPECT_TRUE(OthersBeside(copy.path()).empty());
    file->Begin();  // the connection goes on
    ChangeSomePages(*file);
    file->Commit();
    file.reset();
    EXPECT_EQ(std::filesystem::file_size(copy.path()), before.size() + 2 * 4096);
  }
}

// A folder this user may not write in (the file itself writable): the commit cannot make its copy
// and says so naming the database, not a copy that was never made; the file stays as it was.
TEST(Pager, AFolderThatRefusesNewFilesNamesTheDatabase) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  auto file = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  file->Begin();
  ChangeSomePages(*file);
  {
    fixtures::FaultyEnv env;
    env.RefuseNewFiles(EACCES);
    try {
      file->Commit();
      ADD_FAILURE() << "the commit succeeded";
    } catch (const jet::Error& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.kind(), jet::Error::Kind::Io);
      EXPECT_NE(message.find("in its folder"), std::string::npos) << message;
      EXPECT_NE(message.find(copy.path() + ")"), std::string::npos) << message;
      EXPECT_EQ(message.find(".yc-"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(ReadFileBytes(copy.path()), before);
  EXPECT_TRUE(OthersBeside(copy.path()).empty());
}

// A child process commits and is killed at each write of its commit (the copy of the file, each
// page, the length, the flush): the file is exactly as before, for any program that reads it, with
// nothing to replay. The copy left beside it goes at the next open for writing.
TEST(Pager, AKilledCommitLeavesTheFileAsItWas) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  struct Case {
    const char* name;
    void (*change)(jet::PageFile&);
  };
  const Case cases[] = {{"pages changed and appended", ChangeSomePages},
                        {"pages appended only", AppendPagesOnly},
                        {"file made shorter", ShrinkAndChange}};
  for (const Case& test : cases) {
    TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
    const std::vector<uint8_t> before = ReadFileBytes(copy.path());
    int writes = 0;
    for (; writes < 20; ++writes) {
      SCOPED_TRACE(std::string(test.name) + ", killed after " + std::to_string(writes) + " writes");
      if (!KilledDuringCommit(copy.path(), writes, test.change)) break;
      EXPECT_EQ(ReadFileBytes(copy.path()), before);
      EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
      ASSERT_EQ(OthersBeside(copy.path()).size(), 1u);  // the copy it was making
      EXPECT_TRUE(jet::IsChangedCopyName(OthersBeside(copy.path())[0], "file.mdb"));
      jet::PageFile::Open(copy.path(), OpenMode::kJournal).reset();
      EXPECT_TRUE(OthersBeside(copy.path()).empty());
    }
    SCOPED_TRACE(test.name);
    EXPECT_GE(writes, 2);                           // the copy and a page at least were cut short
    EXPECT_NE(ReadFileBytes(copy.path()), before);  // the commit that was not killed stands
    EXPECT_TRUE(OthersBeside(copy.path()).empty());
  }
}

// An earlier version's commit, interrupted after some pages were written in place: the next
// open plays its journal back.
TEST(Pager, AnInterruptedInPlaceCommitIsUndoneAtTheNextOpen) {
  for (int pagesWritten : {1, 3, 5}) {
    SCOPED_TRACE("interrupted after " + std::to_string(pagesWritten) + " page writes");
    TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
    const std::vector<uint8_t> before = ReadFileBytes(copy.path());
    LeaveInterruptedInPlaceCommit(copy.path(), pagesWritten);
    EXPECT_TRUE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
    EXPECT_NE(ReadFileBytes(copy.path()), before);

    auto database = jet::Database::Open(copy.path(), "", OpenMode::kReadOnly);
    EXPECT_EQ(ReadFileBytes(copy.path()), before);
    EXPECT_FALSE(std::filesystem::exists(jet::JournalPathFor(copy.path())));
    EXPECT_EQ(database->Table("ACC_MASTER_2019_2020").rowCount, 306u);
  }
}

// The journal and the database copied to another folder after the crash (a backup, a stick,
// another computer): other files on disk, the same contents. The copy is repaired as the original
// would be, and the original keeps its journal.
TEST(Pager, AnInterruptedInPlaceCommitIsUndoneInACopyOfTheFolder) {
  for (int pagesWritten : {1, 5}) {
    SCOPED_TRACE("interrupted after " + std::to_string(pagesWritten) + " page writes");
    TempFile original(ReadFileBytes(FixturePath("company.mdb")));
    const std::vector<uint8_t> before = ReadFileBytes(original.path());
    LeaveInterruptedInPlaceCommit(original.path(), pagesWritten);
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
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  LeaveInterruptedInPlaceCommit(copy.path(), 2);
  std::filesystem::remove(copy.path());
  std::filesystem::copy_file(FixturePath("company-pw.mdb"), copy.path());
  ExpectJournalRefused(copy.path());
}

// Playing back a journal that records no page only cuts the file to its former size: it is played
// into its own file (or a copy), and beside another one it cuts nothing, even where the first
// pages of both agree.
TEST(Pager, AJournalOfAppendedPagesOnlyCutsOnlyItsOwnFile) {
  TempFile original(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(original.path());
  LeaveInterruptedInPlaceCommit(original.path(), 1, /*appendOnly=*/true);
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
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  LeaveInterruptedInPlaceCommit(copy.path(), 2);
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
  auto expectInUse = [](jet::PageFile& file) {
    try {
      file.Begin();
      ADD_FAILURE() << "two writers at once";
      file.Rollback();
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), jet::Error::Kind::InUse) << e.what();
    }
  };
  first->Begin();
  expectInUse(*second);
  first->Rollback();
  second->Begin();  // free again
  second->Rollback();

  // Across a commit, which puts another file under the name: the second connection still holds
  // the file that was replaced, and must meet the first one's lock on the new file.
  first->Begin();
  first->MarkDirty(5).bytes[100] ^= 0xFF;
  first->Commit();
  first->Begin();
  expectInUse(*second);
  first->Rollback();
  second->Begin();
  EXPECT_EQ(second->Fetch(5)->bytes[100], ReadFileBytes(copy.path())[5 * 4096 + 100]);
  second->Rollback();

  std::ofstream(jet::LockFilePathFor(copy.path())) << "";
  try {
    first->Begin();
    ADD_FAILURE() << "wrote while the product had the file open";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), jet::Error::Kind::InUse);
    const std::string message = e.what();
    EXPECT_NE(message.find("already in use"), std::string::npos) << message;
    // A lock file the product left when it crashed looks the same: the message says how to tell.
    EXPECT_NE(message.find("file.ldb is present"), std::string::npos) << message;
    EXPECT_NE(message.find("ended abnormally"), std::string::npos) << message;
    EXPECT_NE(message.find("if no program on any computer has the company open"), std::string::npos)
        << message;
  }
}

// Copies of killed commits go at the next open for writing; a copy a live commit holds locked,
// and names that are no such copy, stay.
TEST(Pager, OnlyLeftoverCopiesThatNoCommitHoldsAreRemoved) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::filesystem::path folder = copy.dir();
  for (const char* name : {"file.mdb.yc-Ab12Cd", "file.mdb.yc-Held01", "file.mdb.yc-toolong1",
                           "other.mdb.yc-Ab12Cd", "file.mdb.yc-journal"}) {
    std::ofstream(folder / name) << "x";
  }
  std::unique_ptr<platform::File> held;
  ASSERT_FALSE(platform::Env::Get().Open((folder / "file.mdb.yc-Held01").string(),
                                         platform::Access::kReadWrite,
                                         platform::Creation::kOpenExisting, &held));
  bool acquired = false;
  ASSERT_FALSE(held->TryLock(platform::LockKind::kExclusive, &acquired));
  ASSERT_TRUE(acquired);
  EXPECT_TRUE(jet::IsChangedCopyName("file.mdb.yc-Ab12Cd", "file.mdb"));
  EXPECT_FALSE(jet::IsChangedCopyName("file.mdb.yc-Ab12C-", "file.mdb"));

  // The journal-named file is no journal of ours (its header is not one): an open removes it as
  // cut short, which the journal's own tests cover; here it is out of the way first.
  std::filesystem::remove(folder / "file.mdb.yc-journal");
  jet::PageFile::Open(copy.path(), OpenMode::kReadOnly).reset();  // reading removes nothing
  EXPECT_EQ(OthersBeside(copy.path()).size(), 4u);
  jet::PageFile::Open(copy.path(), OpenMode::kJournal).reset();
  EXPECT_EQ(OthersBeside(copy.path()),
            (std::vector<std::string>{"file.mdb.yc-Held01", "file.mdb.yc-toolong1",
                                      "other.mdb.yc-Ab12Cd"}));
  held.reset();
  jet::PageFile::Open(copy.path(), OpenMode::kJournal).reset();
  EXPECT_EQ(OthersBeside(copy.path()),
            (std::vector<std::string>{"file.mdb.yc-toolong1", "other.mdb.yc-Ab12Cd"}));
}

// A database changed in one transaction (a table copied, rows deleted) by a child killed at each
// write of its commit: mdb-export and jetcheck, which know nothing of our commits, read exactly
// the state before; the commit that was not killed leaves exactly the state after.
TEST(Pager, EveryReaderSeesAKilledDatabaseCommitAsIfNothingHappened) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const std::vector<uint8_t> before = ReadFileBytes(copy.path());
  fixtures::ExpectSoundJetFile(copy.path());
  auto change = [](const std::string& path, int killAfter) {
    std::optional<fixtures::FaultyEnv> env(std::in_place);
    auto database = jet::Database::Open(path, "", OpenMode::kJournal);
    database->Begin();
    const jet::TableDef& accounts = database->Table("ACC_MASTER_2019_2020");
    database->CopyTable(accounts, "ACC_MASTER_COPY");
    std::vector<jet::RowId> rows;
    for (jet::RowCursor c = database->Scan(accounts); c.Next() && rows.size() < 40;)
      rows.push_back(c.rowId());
    for (jet::RowId row : rows)
      database->DeleteRow(accounts, row);
    if (killAfter >= 0) {
      env->KillAfterWrites(killAfter);
    } else {
      env->Count();
    }
    database->Commit();
    return env->Writes();
  };
  const int writes = change(TempFile(before).path(), -1);  // counted on a file of its own
  ASSERT_GT(writes, 3);
  for (int killAfter = 0; killAfter <= writes; ++killAfter) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " of " + std::to_string(writes) +
                 " writes");
    const fixtures::ChildEnd end = fixtures::RunInChild([&] { change(copy.path(), killAfter); });
    ASSERT_TRUE(end.killed);
    ASSERT_EQ(ReadFileBytes(copy.path()), before);
    // What mdb-export and jetcheck read, with nothing of ours opened before them.
    if (killAfter == 0 || killAfter == writes / 2 || killAfter == writes) {
      fixtures::ExpectSoundJetFile(copy.path());
    }
  }
  change(copy.path(), -1);
  const std::vector<fixtures::ExportedTable> tables =
      fixtures::ExpectSoundJetFileAndExport(copy.path());
  bool copied = false;
  for (const fixtures::ExportedTable& table : tables) {
    if (table.name == "ACC_MASTER_COPY") copied = table.rows.size() == 306;
    if (table.name == "ACC_MASTER_2019_2020") {
      EXPECT_EQ(table.rows.size(), 266u);
    }
  }
  EXPECT_TRUE(copied);
  EXPECT_TRUE(OthersBeside(copy.path()).empty());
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

// A connection that opened the file before another one's commit reads the new file from its
// next look on, but not while it still holds a page of the old one (a statement part-way through
// its reads): those go on in the file they began in.
TEST(Pager, AnotherConnectionsCommitIsSeenOnceNoReadIsUnderWay) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  auto reader = jet::PageFile::Open(copy.path(), OpenMode::kReadOnly);
  jet::PagePtr held = reader->Fetch(5);
  const uint8_t before = held->bytes[100];
  const uint8_t before9 = reader->Fetch(9)->bytes[100];
  EXPECT_FALSE(reader->ChangedSinceLastLook());
  auto writer = jet::PageFile::Open(copy.path(), OpenMode::kJournal);
  writer->Begin();
  writer->MarkDirty(5).bytes[100] ^= 0xFF;
  writer->MarkDirty(9).bytes[100] ^= 0xFF;
  writer->Commit();

  EXPECT_FALSE(reader->ChangedSinceLastLook());
  reader->SetCacheCapacity(16);
  for (uint32_t page = 20; page < 60; ++page)
    reader->Fetch(page);  // page 9 leaves the cache: read again, from the old file
  EXPECT_EQ(reader->Fetch(9)->bytes[100], before9);
  held.reset();
  EXPECT_TRUE(reader->ChangedSinceLastLook());
  EXPECT_EQ(reader->Fetch(5)->bytes[100], before ^ 0xFF);
  EXPECT_EQ(reader->Fetch(9)->bytes[100], before9 ^ 0xFF);
  EXPECT_FALSE(reader->ChangedSinceLastLook());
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
