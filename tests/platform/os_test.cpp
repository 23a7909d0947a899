// The platform seam as every platform has it: files opened, created, written and locked as the
// program relies on, names given without replacing, whole-file copies, folder listings, names
// beyond ASCII, error texts, the local time and the Windows-1252 table. What only one platform
// has is in os_posix_test.cpp and os_windows_test.cpp.
#include "platform/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows_1252.h"
#include "tests/platform/platform_test_support.h"

namespace {

using platform::Access;
using platform::Creation;
using platform::Env;
using platform::File;
using platform::FileKind;
using platform::LockKind;
using platform::Status;
using platform_test::Bytes;
using platform_test::Exists;
using platform_test::Folder;
using platform_test::OpenOrFail;
using platform_test::ReadAll;
using platform_test::ReadBytes;
using platform_test::WriteBytes;

std::vector<std::pair<std::string, FileKind>> Listed(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  EXPECT_FALSE(Env::Get().ListFolder(folder, &entries)) << folder;
  std::vector<std::pair<std::string, FileKind>> listed;
  for (const auto& entry : entries)
    listed.emplace_back(entry.name, entry.kind);
  std::sort(listed.begin(), listed.end());
  return listed;
}

TEST(PlatformFile, CreatesOpensWritesAndReadsAsAsked) {
  Folder folder;
  const std::string path = folder / "a.bin";
  std::unique_ptr<File> file;
  EXPECT_TRUE(platform::Is(Env::Get().Open(path, Access::kRead, Creation::kOpenExisting, &file),
                           std::errc::no_such_file_or_directory));
  EXPECT_FALSE(file);

  file = OpenOrFail(path, Access::kReadWrite, Creation::kCreateNew);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path(), path);
  ASSERT_FALSE(file->WriteAt(4, Bytes("world")));
  ASSERT_FALSE(file->WriteAt(0, Bytes("helo")));
  ASSERT_FALSE(file->Append(Bytes("!")));
  ASSERT_FALSE(file->WriteAt(3, Bytes("o ")));  // a positioned write after an append stays put
  EXPECT_EQ(ReadAll(*file), "helo orld!");
  ASSERT_FALSE(file->Sync());
  file->StartWriteback();

  platform::FileInfo info;
  ASSERT_FALSE(file->Info(&info));
  EXPECT_EQ(info.kind, FileKind::kRegular);
  EXPECT_EQ(info.size, 10u);
  EXPECT_FALSE(info.isLink);
  const int64_t now = static_cast<int64_t>(std::time(nullptr)) * 1000000000;
  EXPECT_LT(std::abs(info.modifiedNs - now), int64_t{3600} * 1000000000) << "since 1970";
  platform::FileInfo byName;
  ASSERT_FALSE(Env::Get().Stat(path, &byName));
  EXPECT_EQ(byName.identity, info.identity);
  EXPECT_EQ(byName.modifiedNs, info.modifiedNs);
  EXPECT_EQ(byName.size, 10u);

  // Another program appending meanwhile: the append lands after what it wrote.
  { std::ofstream(platform_test::PathOf(path), std::ios::binary | std::ios::app) << "++"; }
  ASSERT_FALSE(file->Append(Bytes("end")));
  EXPECT_EQ(ReadBytes(path), "helo orld!++end");
  ASSERT_FALSE(file->SetSize(4));
  EXPECT_EQ(ReadBytes(path), "helo");

  size_t got = 99;
  uint8_t beyond[8];
  EXPECT_FALSE(file->ReadAt(100, beyond, &got));
  EXPECT_EQ(got, 0u);
  file.reset();

  // Another open of the same file is another file with the same identity; a read-only one
  // syncs as a no-op.
  auto reader = OpenOrFail(path, Access::kRead);
  ASSERT_FALSE(reader->Info(&byName));
  EXPECT_EQ(byName.identity, info.identity);
  EXPECT_FALSE(reader->Sync());
  reader.reset();

  // The modes of a creation: taken names refused, an existing file emptied.
  EXPECT_TRUE(platform::Is(Env::Get().Open(path, Access::kReadWrite, Creation::kCreateNew, &file),
                           std::errc::file_exists));
  EXPECT_TRUE(
      platform::Is(Env::Get().Open(path, Access::kReadWrite, Creation::kCreateNewPrivate, &file),
                   std::errc::file_exists));
  EXPECT_FALSE(file);
  OpenOrFail(path, Access::kReadWrite, Creation::kCreateAlways);
  EXPECT_EQ(ReadBytes(path), "");
  OpenOrFail(folder / "always", Access::kReadWrite, Creation::kCreateAlways);
  EXPECT_TRUE(Exists(folder / "always"));
}

// A folder is no file to open; an exclusive create refuses its name as taken.
TEST(PlatformFile, RefusesAFolder) {
  Folder folder;
  ASSERT_FALSE(Env::Get().CreateFolder(folder / "sub"));
  std::unique_ptr<File> file;
  for (const Access access : {Access::kRead, Access::kReadWrite}) {
    for (const Creation creation : {Creation::kOpenExisting, Creation::kCreateAlways}) {
      EXPECT_TRUE(platform::Is(Env::Get().Open(folder / "sub", access, creation, &file),
                               std::errc::is_a_directory));
      EXPECT_FALSE(file);
    }
  }
  EXPECT_TRUE(
      platform::Is(Env::Get().Open(folder / "sub", Access::kReadWrite, Creation::kCreateNew, &file),
                   std::errc::file_exists));
}

// The lock of an open file: one byte far past the content, held by the open file, not the
// process; never in the way of reading or writing.
TEST(PlatformFile, LocksBelongToTheOpenFileAndLeaveTheContentFree) {
  Folder folder;
  const std::string path = folder / "db.mdb";
  WriteBytes(path, std::string(8192, 'x'));
  auto first = OpenOrFail(path, Access::kReadWrite);
  auto second = OpenOrFail(path, Access::kReadWrite);
  bool acquired = false;
  ASSERT_FALSE(first->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_TRUE(acquired);
  ASSERT_FALSE(first->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_TRUE(acquired) << "the holder asking again still holds it";
  ASSERT_FALSE(second->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_FALSE(acquired) << "a second open in the same process is another holder";
  ASSERT_FALSE(second->TryLock(LockKind::kShared, &acquired));
  EXPECT_FALSE(acquired);

  // Other opens still read and write the content.
  ASSERT_FALSE(second->WriteAt(0, Bytes("ok")));
  EXPECT_EQ(ReadAll(*second).substr(0, 3), "okx");
  EXPECT_EQ(ReadBytes(path).substr(0, 3), "okx");

  // A holder changes the kind of its lock in place.
  ASSERT_FALSE(first->TryLock(LockKind::kShared, &acquired));
  EXPECT_TRUE(acquired);
  ASSERT_FALSE(second->TryLock(LockKind::kShared, &acquired));
  EXPECT_TRUE(acquired) << "shared locks share";
  ASSERT_FALSE(first->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_FALSE(acquired);
  second->Unlock();
  ASSERT_FALSE(second->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_FALSE(acquired) << "a refused change keeps the shared lock it had";

  first->Unlock();
  ASSERT_FALSE(second->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_TRUE(acquired);
  second.reset();  // closing releases
  ASSERT_FALSE(first->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_TRUE(acquired);
}

TEST(PlatformNames, RenameWithAndWithoutReplacing) {
  Folder folder;
  WriteBytes(folder / "built", "new year");
  WriteBytes(folder / "taken", "someone else's");
  Env& env = Env::Get();
  EXPECT_TRUE(platform::Is(env.RenameNoReplace(folder / "built", folder / "taken"),
                           std::errc::file_exists));
  EXPECT_EQ(ReadBytes(folder / "taken"), "someone else's");
  EXPECT_EQ(ReadBytes(folder / "built"), "new year");
  EXPECT_TRUE(platform::Is(env.RenameNoReplace(folder / "gone", folder / "free"),
                           std::errc::no_such_file_or_directory));

  EXPECT_FALSE(env.RenameNoReplace(folder / "built", folder / "placed"));
  EXPECT_FALSE(Exists(folder / "built"));
  EXPECT_EQ(ReadBytes(folder / "placed"), "new year");
  EXPECT_FALSE(env.SyncFolder(folder.path()));

  // Replacing (with readers of the old file in os_posix_test.cpp and os_windows_test.cpp).
  EXPECT_FALSE(env.RenameReplace(folder / "placed", folder / "taken"));
  EXPECT_EQ(ReadBytes(folder / "taken"), "new year");
  EXPECT_FALSE(Exists(folder / "placed"));
  EXPECT_TRUE(platform::Is(env.RenameReplace(folder / "placed", folder / "taken"),
                           std::errc::no_such_file_or_directory));

  EXPECT_FALSE(env.Remove(folder / "taken"));
  EXPECT_TRUE(platform::Is(env.Remove(folder / "taken"), std::errc::no_such_file_or_directory));
  EXPECT_FALSE(env.CreateFolder(folder / "sub"));
  EXPECT_TRUE(platform::Is(env.CreateFolder(folder / "sub"), std::errc::file_exists));
}

TEST(PlatformNames, CopiesWholeContent) {
  Folder folder;
  std::string bytes;
  std::mt19937 random(7);
  for (int i = 0; i < (3 << 20) + 17; ++i)
    bytes.push_back(static_cast<char>(random()));
  WriteBytes(folder / "old", bytes);
  auto from = OpenOrFail(folder / "old", Access::kRead);
  auto to = OpenOrFail(folder / "new", Access::kReadWrite, Creation::kCreateNewPrivate);
  ASSERT_FALSE(Env::Get().CopyContent(*from, *to));
  EXPECT_FALSE(Env::Get().CopyPermissions(folder / "old", *to));
  to.reset();
  EXPECT_TRUE(ReadBytes(folder / "new") == bytes);
  EXPECT_TRUE(platform::Is(Env::Get().CopyPermissions(folder / "gone", *from),
                           std::errc::no_such_file_or_directory));
}

TEST(PlatformNames, ListsFoldersAndStats) {
  Folder folder;
  ASSERT_FALSE(Env::Get().CreateFolder(folder / "ABC"));
  WriteBytes(folder / "file.txt", "x");
  EXPECT_EQ(Listed(folder.path()),
            (std::vector<std::pair<std::string, FileKind>>{{"ABC", FileKind::kFolder},
                                                           {"file.txt", FileKind::kRegular}}));
  EXPECT_EQ(Listed(folder / "ABC"), (std::vector<std::pair<std::string, FileKind>>{}));
  std::vector<platform::FolderEntry> entries;
  EXPECT_TRUE(platform::Is(Env::Get().ListFolder(folder / "missing", &entries),
                           std::errc::no_such_file_or_directory));
  EXPECT_TRUE(platform::Is(Env::Get().ListFolder(folder / "file.txt", &entries),
                           std::errc::not_a_directory));

  platform::FileInfo info;
  ASSERT_FALSE(Env::Get().Stat(folder / "missing", &info));
  EXPECT_EQ(info.kind, FileKind::kMissing);
  ASSERT_FALSE(Env::Get().Stat(folder / "missing/below", &info));
  EXPECT_EQ(info.kind, FileKind::kMissing);
  ASSERT_FALSE(Env::Get().Stat(folder / "file.txt/below", &info));  // a file is no folder
  EXPECT_EQ(info.kind, FileKind::kMissing);
  ASSERT_FALSE(Env::Get().Stat(folder / "ABC", &info));
  EXPECT_EQ(info.kind, FileKind::kFolder);
  ASSERT_FALSE(Env::Get().Stat(folder / "file.txt", &info, /*followLinks=*/false));
  EXPECT_EQ(info.kind, FileKind::kRegular);
  EXPECT_EQ(info.size, 1u);
  EXPECT_FALSE(info.isLink);
  std::string target;
  ASSERT_FALSE(Env::Get().ResolveLinks(folder / "file.txt", &target));
  EXPECT_EQ(target, folder / "file.txt") << "no link: the path itself";
}

// A name is found as Windows finds it: the exact name first, else one that differs in letter
// case only (the first in byte order when several do), else the path as asked.
TEST(PlatformNames, PathIgnoringCaseFindsWhatWindowsWouldFind) {
  Folder folder;
  WriteBytes(folder / "NTR_2019_2020.MDB", "");
  WriteBytes(folder / "ntr.zco", "");
  WriteBytes(folder / "Exact.mdb", "");
  const bool caseSensitive = !Exists(folder / "ntr.ZCO");
  if (caseSensitive) {
    WriteBytes(folder / "exact.MDB", "");
    WriteBytes(folder / "twice.txt", "");
    WriteBytes(folder / "TWICE.txt", "");
  }
  const struct {
    std::string asked;
    std::string found;  // where names ignore case: the path as asked
  } cases[] = {
      {"NTR_2019_2020.mdb", "NTR_2019_2020.MDB"},
      {"NTR.zco", "ntr.zco"},
      {"Exact.mdb", "Exact.mdb"},
      {"exact.mdb", caseSensitive ? "Exact.mdb" : "exact.mdb"},
      {"Twice.TXT", caseSensitive ? "TWICE.txt" : "Twice.TXT"},
      {"missing.mdb", "missing.mdb"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(platform::PathIgnoringCase(folder / test.asked),
              folder / (caseSensitive ? test.found : test.asked))
        << test.asked;
  }
  EXPECT_EQ(platform::PathIgnoringCase(folder / "nowhere/ntr.zco"), folder / "nowhere/ntr.zco");
}

// Names beyond ASCII, in folders and files, reach the file system as the characters they are
// and come back from a listing as the same UTF-8.
TEST(PlatformNames, NamesBeyondAsciiRoundTrip) {
  Folder folder;
  const std::string company = "Soci\xC3\xA9t\xC3\xA9 \xC3\x85ngstr\xC3\xB6m";  // Société Ångström
  const std::string database = "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC.mdb";    // 日本 €.mdb
  const std::string moved = "\xC3\x9F\xCE\xA9.mdb";                            // ßΩ.mdb
  ASSERT_FALSE(Env::Get().CreateFolder(folder / company));
  const std::string path = platform::JoinPath(folder / company, database);
  {
    auto file = OpenOrFail(path, Access::kReadWrite, Creation::kCreateNew);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->WriteAt(0, Bytes("ledger")));
  }
  EXPECT_EQ(Listed(folder.path()),
            (std::vector<std::pair<std::string, FileKind>>{{company, FileKind::kFolder}}));
  const auto listed = Listed(folder / company);
  ASSERT_EQ(listed,
            (std::vector<std::pair<std::string, FileKind>>{{database, FileKind::kRegular}}));
  // The name on the disk is the one the standard library makes of the same characters.
  EXPECT_EQ(ReadBytes(path), "ledger");
  auto reopened = OpenOrFail(platform::JoinPath(folder / company, listed[0].first), Access::kRead);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(ReadAll(*reopened), "ledger");
  reopened.reset();

  platform::FileInfo info;
  ASSERT_FALSE(Env::Get().Stat(path, &info));
  EXPECT_EQ(info.kind, FileKind::kRegular);
  const std::string movedPath = platform::JoinPath(folder / company, moved);
  ASSERT_FALSE(Env::Get().RenameNoReplace(path, movedPath));
  EXPECT_EQ(ReadBytes(movedPath), "ledger");
  EXPECT_EQ(platform::NameOf(movedPath), moved);
  EXPECT_EQ(platform::FolderOf(movedPath), folder / company);
  EXPECT_FALSE(Env::Get().Remove(movedPath));
  EXPECT_FALSE(Exists(movedPath));
  EXPECT_EQ(platform::AbsolutePath(movedPath), movedPath);
}

TEST(PlatformNames, ProgramFolderHoldsTheRunningProgram) {
  const std::string program = Env::Get().ProgramFolder();
  ASSERT_FALSE(program.empty());
  EXPECT_FALSE(platform::IsSeparator(program.back())) << program;
  EXPECT_EQ(platform::AbsolutePath(program), program);
  std::vector<platform::FolderEntry> entries;
  ASSERT_FALSE(Env::Get().ListFolder(program, &entries)) << program;
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
    return entry.name == "platform_tests" || entry.name == "platform_tests.exe";
  })) << program;
}

TEST(PlatformErrors, TextsAndConditions) {
  EXPECT_EQ(platform::ErrorText({}), "");
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(ENOSPC)), "no space left on device");
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(ENOENT)), "no such file or directory");
  EXPECT_TRUE(platform::IsDiskFull(platform::ErrnoStatus(ENOSPC)));
  EXPECT_FALSE(platform::IsDiskFull(platform::ErrnoStatus(EIO)));
  EXPECT_FALSE(platform::Is({}, std::errc::io_error));
  EXPECT_TRUE(platform::Is(platform::ErrnoStatus(EEXIST), std::errc::file_exists));
  EXPECT_FALSE(platform::Is(platform::ErrnoStatus(EEXIST), std::errc::is_a_directory));
}

TEST(PlatformEnv, AnInstalledEnvIsTheOneEveryCallerGets) {
  Env& system = Env::System();
  EXPECT_EQ(&Env::Get(), &system);
  struct Wrapper : Env {
    Status Open(const std::string&, Access, Creation, std::unique_ptr<File>*) override {
      return platform::ErrnoStatus(EPERM);
    }
    Status Stat(const std::string&, platform::FileInfo*, bool) override { return {}; }
    Status ResolveLinks(const std::string&, std::string*) override { return {}; }
    Status ListFolder(const std::string&, std::vector<platform::FolderEntry>*) override {
      return {};
    }
    Status CreateFolder(const std::string&) override { return {}; }
    Status Remove(const std::string&) override { return {}; }
    Status RenameNoReplace(const std::string&, const std::string&) override { return {}; }
    Status RenameReplace(const std::string&, const std::string&) override { return {}; }
    Status SyncFolder(const std::string&) override { return {}; }
    Status CopyContent(File&, File&) override { return {}; }
    Status CopyPermissions(const std::string&, File&) override { return {}; }
    std::string ProgramFolder() override { return "wrapped"; }
  } wrapper;
  Env::Install(&wrapper);
  EXPECT_EQ(&Env::Get(), &wrapper);
  EXPECT_EQ(Env::Get().ProgramFolder(), "wrapped");
  Env::Install(nullptr);
  EXPECT_EQ(&Env::Get(), &system);
}

// The local time is the one the C library's mktime takes back to the same moment.
TEST(PlatformTime, LocalTimeIsTheMachinesClock) {
  for (const std::time_t when : {std::time_t{86400} * 400, std::time(nullptr),
                                 std::time_t{1719835200} /* 2024-07-01, summer time */}) {
    std::tm local = platform::LocalTime(when);
    EXPECT_GE(local.tm_year, 71);
    EXPECT_GE(local.tm_mday, 1);
    local.tm_isdst = -1;
    EXPECT_EQ(std::mktime(&local), when);
  }
}

// The table the Linux side reads the system's 8-bit text with, and the Windows side checks its
// system against.
TEST(CodePage, Windows1252Table) {
  EXPECT_EQ(platform::Windows1252ToUtf8("\x80 \x9F \xE9"), "\xE2\x82\xAC \xC5\xB8 \xC3\xA9");
  EXPECT_EQ(platform::Windows1252ToUtf8("\x81"), "\xEF\xBF\xBD") << "unassigned";
  EXPECT_EQ(platform::Utf8ToWindows1252("\xE2\x82\xAC \xC3\xA9"), "\x80 \xE9");
  // A character the code page does not hold becomes '?', and so does a broken sequence.
  EXPECT_EQ(platform::Utf8ToWindows1252("a\xE4\xB8\xADz"), "a?z");
  EXPECT_EQ(platform::Utf8ToWindows1252("a\xC3z"), "a?z");
}

}  // namespace
