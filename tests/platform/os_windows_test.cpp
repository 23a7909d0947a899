// The platform seam as only Windows has it: drive letters, shares and long-path forms, devices
// that answer to file names, locks as LockFileEx sees them, share modes of other programs,
// attributes and access control lists, the system's error texts and its ANSI code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the access-control header relies on it.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/windows_1252.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::Creation;
using platform::Env;
using platform::File;
using platform::FileKind;
using platform::LockKind;
using platform::Status;
using platform_test::Bytes;
using platform_test::Folder;
using platform_test::OpenOrFail;
using platform_test::ReadAll;
using platform_test::ReadBytes;
using platform_test::WriteBytes;

std::wstring Wide(const std::string& utf8) {
  return platform_test::PathOf(utf8).wstring();
}

// A handle of another program's, with the share mode it chose.
HANDLE OpenRaw(const std::string& path, DWORD access, DWORD share) {
  return CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

TEST(PlatformWindowsPaths, DrivesSharesAndLongPathForms) {
  EXPECT_EQ(platform::Separator(), '\\');
  EXPECT_TRUE(platform::IsSeparator('\\'));
  EXPECT_TRUE(platform::IsSeparator('/'));

  struct Join {
    std::string folder, name, path;
  };
  for (const Join& j : {
           Join{"C:\\Vorda\\Data\\", "NTR", "C:\\Vorda\\Data\\NTR"},  // as the settings give it
           Join{"C:\\Vorda\\Data", "NTR", "C:\\Vorda\\Data\\NTR"},
           Join{"C:/Vorda/", "NTR", "C:/Vorda/NTR"},
           Join{"C:\\", "Telvar.ini", "C:\\Telvar.ini"},
           Join{"C:", "Telvar.ini", "C:Telvar.ini"},
           Join{"\\\\server\\share", "NTR", "\\\\server\\share\\NTR"},
           Join{"\\\\server\\share\\", "NTR", "\\\\server\\share\\NTR"},
       }) {
    EXPECT_EQ(platform::JoinPath(j.folder, j.name), j.path) << j.folder << " + " << j.name;
  }

  struct Split {
    std::string path, folder, name;
  };
  for (const Split& s : {
           Split{"C:\\Vorda\\Data\\NTR\\NTR.zco", "C:\\Vorda\\Data\\NTR", "NTR.zco"},
           Split{"C:\\Vorda\\Data\\", "C:\\Vorda\\Data", ""},
           Split{"C:/Vorda/Data/NTR.mdb", "C:/Vorda/Data", "NTR.mdb"},
           Split{"C:\\x", "C:\\", "x"},
           Split{"C:\\", "C:\\", ""},
           Split{"C:x", "C:", "x"},
           Split{"C:", "C:", ""},
           Split{"\\x", "\\", "x"},
           Split{"\\\\server\\share\\NTR\\NTR.zco", "\\\\server\\share\\NTR", "NTR.zco"},
           Split{"\\\\server\\share\\x", "\\\\server\\share\\", "x"},
           Split{"\\\\server\\share\\", "\\\\server\\share\\", ""},
           Split{"\\\\server\\share", "\\\\server\\share", ""},
           Split{"//server/share/x", "//server/share/", "x"},
           Split{"\\\\?\\C:\\x", "\\\\?\\C:\\", "x"},
           Split{"\\\\?\\C:\\Data\\x", "\\\\?\\C:\\Data", "x"},
           Split{"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\", "x"},
           Split{"Telvar.ini", "", "Telvar.ini"},
           Split{"data\\", "data", ""},
           Split{"NTR\\NTR.zco", "NTR", "NTR.zco"},
       }) {
    EXPECT_EQ(platform::FolderOf(s.path), s.folder) << s.path;
    EXPECT_EQ(platform::NameOf(s.path), s.name) << s.path;
  }

  const std::string current = platform_test::Utf8Of(fs::current_path());
  struct Absolute {
    std::string path, absolute;
  };
  for (const Absolute& a : {
           Absolute{"C:\\Vorda\\.\\Data\\..\\NTR", "C:\\Vorda\\NTR"},
           Absolute{"C:/Vorda/Data/", "C:\\Vorda\\Data\\"},
           Absolute{"C:\\", "C:\\"},
           Absolute{"\\\\server\\share\\NTR\\..\\VDO", "\\\\server\\share\\VDO"},
           Absolute{"x.ini", platform::JoinPath(current, "x.ini")},
           Absolute{"\\x.ini", current.substr(0, 2) + "\\x.ini"},
       }) {
    EXPECT_EQ(platform::AbsolutePath(a.path), a.absolute) << a.path;
  }
}

// Paths longer than the old limit of 260 characters work through the long-path form.
TEST(PlatformWindowsPaths, LongPaths) {
  Folder folder;
  std::string path = folder.path();
  std::vector<std::string> folders;
  for (int i = 0; path.size() < 300; ++i) {
    path = platform::JoinPath(path, std::string(40, static_cast<char>('a' + i)));
    ASSERT_FALSE(Env::Get().CreateFolder(path)) << path.size();
    folders.push_back(path);
  }
  const std::string file = platform::JoinPath(path, "NTR.mdb");
  {
    auto created = OpenOrFail(file, Access::kReadWrite, Creation::kCreateNew);
    ASSERT_TRUE(created);
    ASSERT_FALSE(created->WriteAt(0, Bytes("long")));
  }
  platform::FileInfo info;
  ASSERT_FALSE(Env::Get().Stat(file, &info));
  EXPECT_EQ(info.kind, FileKind::kRegular);
  std::vector<platform::FolderEntry> entries;
  ASSERT_FALSE(Env::Get().ListFolder(path, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "NTR.mdb");
  EXPECT_FALSE(Env::Get().RenameNoReplace(file, file + ".old"));
  EXPECT_FALSE(Env::Get().Remove(file + ".old"));
  // The standard library cannot remove such a tree: its folders go here, deepest first.
  for (auto made = folders.rbegin(); made != folders.rend(); ++made) {
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + Wide(*made)).c_str())) << made->size();
  }
}

// A device answers to a file's name (NUL, in any folder too) and is refused without waiting.
TEST(PlatformWindowsFile, RefusesDevices) {
  Folder folder;
  for (const std::string& path : {std::string("NUL"), std::string("\\\\.\\NUL")}) {
    for (const Access access : {Access::kRead, Access::kReadWrite}) {
      for (const Creation creation : {Creation::kOpenExisting, Creation::kCreateAlways}) {
        std::unique_ptr<File> file;
        EXPECT_TRUE(platform::Is(Env::Get().Open(path, access, creation, &file),
                                 std::errc::invalid_argument))
            << path;
        EXPECT_FALSE(file);
      }
    }
    platform::FileInfo info;
    ASSERT_FALSE(Env::Get().Stat(path, &info));
    EXPECT_EQ(info.kind, FileKind::kOther) << path;
  }
}

// The lock is on the lock byte as LockFileEx sees it, and Windows locks are mandatory: the
// content stays free to read, write and lock for others.
TEST(PlatformWindowsFile, TheLockIsOnTheLockByteAndLeavesTheContentFree) {
  Folder folder;
  const std::string path = folder / "db.mdb";
  WriteBytes(path, std::string(8192, 'x'));
  auto holder = OpenOrFail(path, Access::kReadWrite);
  bool acquired = false;
  ASSERT_FALSE(holder->TryLock(LockKind::kExclusive, &acquired));
  ASSERT_TRUE(acquired);

  HANDLE other = OpenRaw(path, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  char buffer[4] = {};
  DWORD n = 0;
  OVERLAPPED at = At(8000);
  EXPECT_TRUE(ReadFile(other, buffer, 4, &n, &at));
  EXPECT_EQ(std::string(buffer, n), "xxxx");
  at = At(0);
  EXPECT_TRUE(WriteFile(other, "ok", 2, &n, &at));

  // Everything before the lock byte can be locked by another; the lock byte cannot.
  at = At(0);
  EXPECT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         static_cast<DWORD>(platform::kLockOffset),
                         static_cast<DWORD>(platform::kLockOffset >> 32), &at));
  at = At(0);
  UnlockFileEx(other, 0, static_cast<DWORD>(platform::kLockOffset),
               static_cast<DWORD>(platform::kLockOffset >> 32), &at);
  at = At(platform::kLockOffset);
  EXPECT_FALSE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  CloseHandle(other);
  EXPECT_EQ(ReadAll(*holder).substr(0, 3), "okx");

  // A lock the other program holds on the byte is met as another holder's.
  other = OpenRaw(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  holder->Unlock();
  at = At(platform::kLockOffset);
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  ASSERT_FALSE(holder->TryLock(LockKind::kExclusive, &acquired));
  EXPECT_FALSE(acquired);
  ASSERT_FALSE(holder->TryLock(LockKind::kShared, &acquired));
  EXPECT_TRUE(acquired);
  CloseHandle(other);
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A rename over a file that programs have open sharing deletion, as this seam's files are: they
// keep reading the old file.
TEST(PlatformWindowsNames, ReplacesAFileThatIsOpen) {
  Folder folder;
  WriteBytes(folder / "built", "new year");
  WriteBytes(folder / "taken", "someone else's");
  auto reader = OpenOrFail(folder / "taken", Access::kRead);
  const Status status = Env::Get().RenameReplace(folder / "built", folder / "taken");
  if (UnderWine() && platform::Is(status, std::errc::permission_denied)) {
    GTEST_SKIP() << "Wine renames over no file that is open";
  }
  EXPECT_FALSE(status) << platform::ErrorText(status);
  EXPECT_EQ(ReadBytes(folder / "taken"), "new year");
  EXPECT_EQ(ReadAll(*reader), "someone else's");
}

// A program that holds a file without sharing it: the open is refused as a busy file, and the
// file is not replaced under it.
TEST(PlatformWindowsFile, AFileAnotherProgramHoldsIsBusy) {
  Folder folder;
  const std::string path = folder / "Telvar.ini";
  WriteBytes(path, "[Settings]");
  WriteBytes(folder / "new", "[Settings]\r\nYear=2024");
  HANDLE exclusive = OpenRaw(path, GENERIC_READ, 0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  std::unique_ptr<File> file;
  const Status status = Env::Get().Open(path, Access::kRead, Creation::kOpenExisting, &file);
  EXPECT_TRUE(platform::Is(status, std::errc::device_or_resource_busy))
      << platform::ErrorText(status);
  CloseHandle(exclusive);

  HANDLE reader = OpenRaw(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const Status replaced = Env::Get().RenameReplace(folder / "new", path);
  EXPECT_TRUE(platform::Is(replaced, std::errc::permission_denied) ||
              platform::Is(replaced, std::errc::device_or_resource_busy))
      << platform::ErrorText(replaced);
  CloseHandle(reader);
  EXPECT_EQ(ReadBytes(path), "[Settings]");
  EXPECT_FALSE(Env::Get().RenameReplace(folder / "new", path));
  EXPECT_EQ(ReadBytes(path), "[Settings]\r\nYear=2024");
}

// A copy about to replace a file takes its attributes; a read-only file is removed as POSIX
// removes one.
TEST(PlatformWindowsNames, CopiesAttributes) {
  Folder folder;
  const std::string original = folder / "Telvar.ini";
  WriteBytes(original, "[Settings]");
  ASSERT_TRUE(SetFileAttributesW(Wide(original).c_str(), FILE_ATTRIBUTE_HIDDEN));
  const std::string path = folder / "Telvar.ini.yc-new";
  auto copy = OpenOrFail(path, Access::kReadWrite, Creation::kCreateNewPrivate);
  ASSERT_TRUE(copy);
  ASSERT_FALSE(Env::Get().CopyPermissions(original, *copy));
  copy.reset();
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);

  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(Env::Get().Remove(path));
  EXPECT_EQ(GetFileAttributesW(Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The access control list of the original: a list of its own, protected from its folder's.
TEST(PlatformWindowsNames, CopiesTheAccessControlList) {
  Folder folder;
  const std::string original = folder / "Telvar.ini";
  WriteBytes(original, "[Settings]");
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = GENERIC_ALL;
  grant.grfAccessMode = SET_ACCESS;
  grant.grfInheritance = NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL list = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &grant, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring wideOriginal = Wide(original);
  ASSERT_EQ(SetNamedSecurityInfoW(wideOriginal.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, list, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(list);

  // The list of a file, as its protection and its entries.
  struct Listed {
    bool isProtected = false;
    std::vector<std::pair<BYTE, bool>> entries;  // type, and whether it is for everyone
  };
  const auto listOf = [&](const std::string& path) {
    Listed listed;
    PSECURITY_DESCRIPTOR security = nullptr;
    PACL dacl = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &security),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(security, &control, &revision);
    listed.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      listed.entries.emplace_back(allowed->Header.AceType,
                                  EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone));
    }
    LocalFree(security);
    return listed;
  };
  const Listed before = listOf(original);
  if (!before.isProtected) {
    FreeSid(everyone);
    GTEST_SKIP() << "the file system keeps no access control list of a file's own (Wine)";
  }

  auto copy =
      OpenOrFail(folder / "Telvar.ini.yc-new", Access::kReadWrite, Creation::kCreateNewPrivate);
  ASSERT_TRUE(copy);
  ASSERT_FALSE(Env::Get().CopyPermissions(original, *copy));
  copy.reset();
  const Listed after = listOf(folder / "Telvar.ini.yc-new");
  EXPECT_TRUE(after.isProtected) << "it does not inherit from its folder";
  EXPECT_EQ(after.entries, (std::vector<std::pair<BYTE, bool>>{{ACCESS_ALLOWED_ACE_TYPE, true}}));
  FreeSid(everyone);
}

TEST(PlatformWindowsErrors, TheSystemsTextsAndItsCodesAsGenericErrors) {
  // The system's own text, read inside a sentence.
  const std::string text = platform::ErrorText(Status(ERROR_NOT_READY, std::system_category()));
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(text[0]))) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  const std::string message =
      platform::SystemErrorMessage(Status(ERROR_FILE_NOT_FOUND, std::system_category()));
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(message[0]))) << message;
  EXPECT_EQ(message.back(), '.') << "as the system gives it: " << message;
  // A Windows code that is no generic error is not taken for the errno of the same number
  // (ERROR_READ_FAULT is 30, as EROFS is).
  EXPECT_FALSE(platform::Is(Status(ERROR_READ_FAULT, std::system_category()),
                            std::errc::read_only_file_system));
  EXPECT_FALSE(platform::IsDiskFull(Status(ERROR_SECTOR_NOT_FOUND, std::system_category())));

  // The generic errors read as on Linux.
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(EBUSY)), "device or resource busy");
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(EIO)), "input/output error");
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(ELOOP)), "too many levels of symbolic links");
}

// The ANSI code page under Wine is Windows-1252: the system converts as the table does, but for
// the five bytes 1252 leaves unassigned, which the system takes for the control characters of
// the same number. What the code page cannot hold becomes '?', with no "best fit".
TEST(WindowsCodePage, TheSystemConvertsAsTheTable) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  const auto unassigned = [](unsigned b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
  };
  std::string all;
  for (unsigned b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    all += one;
    if (unassigned(b)) {
      const std::string control = {static_cast<char>(0xC2), static_cast<char>(b)};
      EXPECT_EQ(platform::AnsiToUtf8(one), control) << b;
    } else {
      EXPECT_EQ(platform::AnsiToUtf8(one), platform::Windows1252ToUtf8(one)) << b;
    }
    EXPECT_EQ(platform::Utf8ToAnsi(platform::AnsiToUtf8(one)), one) << b;
  }
  EXPECT_EQ(platform::Utf8ToAnsi(platform::AnsiToUtf8(all)), all);
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || (c < 0x100 && unassigned(c))) continue;
    std::string text;
    if (c < 0x800) {
      text = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      text = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
    ASSERT_EQ(platform::Utf8ToAnsi(text), platform::Utf8ToWindows1252(text))
        << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(platform::Utf8ToAnsi("\xC4\x81 \xE4\xB8\xAD"), "? ?") << "no best fit";
}

}  // namespace
