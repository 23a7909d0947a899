// The platform seam as only Linux has it: file modes, owners and groups, pipes and devices,
// symbolic links, locks as other processes and fcntl see them, '/' paths, and the Windows-1252
// table against the system's own converter (iconv).
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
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
using platform::Status;
using platform_test::Folder;
using platform_test::OpenOrFail;
using platform_test::ReadBytes;
using platform_test::WriteBytes;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `work` in a child process that may take at most five seconds; true when it returned.
bool ReturnsInTime(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The permissions of a creation: the usual ones less the umask, the owner's alone for private
// files and for files created always (the mode of a file that is there is kept).
TEST(PlatformPosixFile, CreatesWithTheModesAsked) {
  Folder folder;
  const mode_t mask = ::umask(022);
  OpenOrFail(folder / "new", Access::kReadWrite, Creation::kCreateNew);
  EXPECT_EQ(ModeOf(folder / "new"), 0644u);
  OpenOrFail(folder / "private", Access::kReadWrite, Creation::kCreateNewPrivate);
  EXPECT_EQ(ModeOf(folder / "private"), 0600u);
  OpenOrFail(folder / "always", Access::kReadWrite, Creation::kCreateAlways);
  EXPECT_EQ(ModeOf(folder / "always"), 0600u);
  OpenOrFail(folder / "new", Access::kReadWrite, Creation::kCreateAlways);
  EXPECT_EQ(ModeOf(folder / "new"), 0644u);
  ::umask(mask);
}

// Only regular files are opened: a folder, a pipe, a device, or a link to one of them is refused
// at once. A pipe with no writer would otherwise hold the open for ever.
TEST(PlatformPosixFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  Folder folder;
  fs::create_directory(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink(folder / "pipe", folder / "link-to-pipe");
  fs::create_symlink("/dev/zero", folder / "link-to-device");
  fs::create_symlink(folder / "folder", folder / "link-to-folder");
  struct Case {
    std::string path;
    std::errc expected;
  };
  const Case cases[] = {
      {folder / "folder", std::errc::is_a_directory},
      {folder / "link-to-folder", std::errc::is_a_directory},
      {folder / "pipe", std::errc::invalid_argument},
      {folder / "link-to-pipe", std::errc::invalid_argument},
      {"/dev/zero", std::errc::invalid_argument},
      {folder / "link-to-device", std::errc::invalid_argument},
  };
  for (const Case& test : cases) {
    for (const Access access : {Access::kRead, Access::kReadWrite}) {
      for (const Creation creation : {Creation::kOpenExisting, Creation::kCreateAlways}) {
        SCOPED_TRACE(test.path + (access == Access::kRead ? " read" : " read-write") +
                     (creation == Creation::kOpenExisting ? "" : ", create always"));
        EXPECT_TRUE(ReturnsInTime([&] {
          std::unique_ptr<File> file;
          const Status status = Env::Get().Open(test.path, access, creation, &file);
          if (!platform::Is(status, test.expected) || file) std::_Exit(1);
        }));
      }
    }
  }
  // An exclusive create refuses any name that is taken, whatever it names.
  std::unique_ptr<File> file;
  EXPECT_TRUE(platform::Is(
      Env::Get().Open(folder / "pipe", Access::kReadWrite, Creation::kCreateNew, &file),
      std::errc::file_exists));
}

// The lock byte as fcntl sees it, and as another process meets it; the content before it stays
// free for the locks of others.
TEST(PlatformPosixFile, TheLockIsOnTheLockByteForEveryProcess) {
  Folder folder;
  const std::string path = folder / "db.mdb";
  WriteBytes(path, std::string(8192, 'x'));
  auto holder = OpenOrFail(path, Access::kReadWrite);
  bool acquired = false;
  ASSERT_FALSE(holder->TryLock(platform::LockKind::kExclusive, &acquired));
  ASSERT_TRUE(acquired);

  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_len = static_cast<off_t>(platform::kLockOffset);  // everything before the lock byte
  EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(platform::kLockOffset);
  probe.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK) << "the lock is on the lock byte";
  ::close(fd);

  EXPECT_TRUE(ReturnsInTime([&] {
    std::unique_ptr<File> other;
    bool got = true;
    if (Env::Get().Open(path, Access::kReadWrite, Creation::kOpenExisting, &other) ||
        other->TryLock(platform::LockKind::kExclusive, &got) || got) {
      std::_Exit(1);
    }
  }));
}

// A rename over a file that programs have open: they keep reading the old file.
TEST(PlatformPosixNames, ReplacesAFileThatIsOpen) {
  Folder folder;
  WriteBytes(folder / "built", "new year");
  WriteBytes(folder / "taken", "someone else's");
  auto reader = OpenOrFail(folder / "taken", Access::kRead);
  EXPECT_FALSE(Env::Get().RenameReplace(folder / "built", folder / "taken"));
  EXPECT_EQ(ReadBytes(folder / "taken"), "new year");
  EXPECT_EQ(platform_test::ReadAll(*reader), "someone else's");
}

// The permissions a file about to replace another takes from it: mode, owner and group as far
// as this user may.
TEST(PlatformPosixNames, CopiesModeOwnerAndGroup) {
  Folder folder;
  WriteBytes(folder / "old", "settings");
  ASSERT_EQ(::chmod((folder / "old").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((folder / "old").c_str(), 4242, 4343), 0);
  }
  auto to = OpenOrFail(folder / "new", Access::kReadWrite, Creation::kCreateNewPrivate);
  ASSERT_FALSE(Env::Get().CopyPermissions(folder / "old", *to));
  to.reset();
  EXPECT_EQ(ModeOf(folder / "new"), 0640u);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "new").c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
  } else {
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
}

TEST(PlatformPosixNames, ListsStatsAndFollowsLinks) {
  Folder folder;
  fs::create_directory(folder / "ABC");
  WriteBytes(folder / "file.txt", "x");
  fs::create_symlink(folder / "ABC", folder / "XYZ");
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  std::vector<platform::FolderEntry> entries;
  ASSERT_FALSE(Env::Get().ListFolder(folder.path(), &entries));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, FileKind>> listed;
  for (const auto& entry : entries)
    listed.emplace_back(entry.name, entry.kind);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, FileKind>>{
                        {"ABC", FileKind::kFolder},
                        {"XYZ", FileKind::kFolder},  // a link counts as what it leads to
                        {"dangling", FileKind::kOther},
                        {"file.txt", FileKind::kRegular}}));

  platform::FileInfo info;
  ASSERT_FALSE(Env::Get().Stat(folder / "XYZ", &info));
  EXPECT_EQ(info.kind, FileKind::kFolder);
  EXPECT_FALSE(info.isLink);
  ASSERT_FALSE(Env::Get().Stat(folder / "XYZ", &info, /*followLinks=*/false));
  EXPECT_TRUE(info.isLink);
  EXPECT_EQ(info.kind, FileKind::kOther);
  ASSERT_FALSE(Env::Get().Stat(folder / "dangling", &info));
  EXPECT_EQ(info.kind, FileKind::kMissing);

  // Chains of links, relative and absolute, end at their file; a loop is an error.
  fs::create_directories(folder / "shared/conf");
  fs::create_symlink(folder / "shared/conf/Telvar.ini", folder / "shared/Telvar.ini");
  fs::create_symlink("../shared/Telvar.ini", folder / "ABC/Telvar.ini");
  fs::create_symlink("loop", folder / "loop");
  std::string target;
  ASSERT_FALSE(Env::Get().ResolveLinks(folder / "ABC/Telvar.ini", &target));
  EXPECT_EQ(fs::path(target).lexically_normal(),
            fs::path(folder / "shared/conf/Telvar.ini").lexically_normal());
  EXPECT_TRUE(platform::Is(Env::Get().ResolveLinks(folder / "loop", &target),
                           std::errc::too_many_symbolic_link_levels));
}

TEST(PlatformPosixPaths, JoinAndSplit) {
  EXPECT_EQ(platform::Separator(), '/');
  EXPECT_TRUE(platform::IsSeparator('/'));
  EXPECT_FALSE(platform::IsSeparator('\\'));
  EXPECT_EQ(platform::JoinPath("/data/", "NTR"), "/data/NTR");
  EXPECT_EQ(platform::JoinPath("/data", "NTR"), "/data/NTR");
  EXPECT_EQ(platform::JoinPath("", "Telvar.ini"), "/Telvar.ini");
  EXPECT_EQ(platform::JoinPath("C:", "x"), "C:/x") << "no drive letters here";
  struct Split {
    std::string path, folder, name;
  };
  for (const Split& s :
       {Split{"/data/NTR/NTR.zco", "/data/NTR", "NTR.zco"}, Split{"/x", "/", "x"},
        Split{"/", "/", ""}, Split{"Telvar.ini", "", "Telvar.ini"}, Split{"data/", "data", ""},
        Split{"C:\\x", "", "C:\\x"}, Split{"a\\b/c", "a\\b", "c"}}) {
    EXPECT_EQ(platform::FolderOf(s.path), s.folder) << s.path;
    EXPECT_EQ(platform::NameOf(s.path), s.name) << s.path;
  }
  EXPECT_EQ(platform::AbsolutePath("/data/./NTR/../VDO"), "/data/VDO");
  EXPECT_EQ(platform::AbsolutePath("x.ini"), (fs::current_path() / "x.ini").string());
}

TEST(PlatformPosixErrors, TextsOfTheSystem) {
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(EIO)), "input/output error");
  EXPECT_EQ(platform::ErrorText(std::error_code(ENOSPC, std::system_category())),
            "no space left on device");
  EXPECT_EQ(platform::SystemErrorMessage(platform::ErrnoStatus(EACCES)), "Permission denied");
  EXPECT_TRUE(platform::IsDiskFull(platform::ErrnoStatus(EDQUOT)));
}

// --- the code page --------------------------------------------------------------------------

// The system's conversion, as the program made it before it had a table of its own: a character
// iconv cannot convert becomes `replacement`, and a UTF-8 sequence that does not fit is skipped
// whole (a broken one by its first byte).
std::string ThroughIconv(std::string_view input, const char* to, const char* from,
                         std::string_view replacement) {
  iconv_t cd = ::iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out;
  std::string in(input);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    const size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    out.append(replacement);
    size_t length = 1;
    if (std::string_view(from) == "UTF-8") {
      const auto lead = static_cast<unsigned char>(*inPtr);
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length > inLeft) length = inLeft;
      for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(inPtr[i]) & 0xC0) != 0x80) {
          length = 1;
          break;
        }
      }
    }
    inPtr += length;
    inLeft -= length;
  }
  ::iconv_close(cd);
  return out;
}

TEST(PosixCodePage, TheSystemCodePageIsWindows1252) {
  EXPECT_EQ(platform::AnsiToUtf8("\x80 \x9F \xE9"), "\xE2\x82\xAC \xC5\xB8 \xC3\xA9");
  EXPECT_EQ(platform::Utf8ToAnsi("\xE2\x82\xAC \xC3\xA9"), "\x80 \xE9");
  EXPECT_EQ(platform::Utf8ToAnsi("a\xE4\xB8\xADz"), "a?z");
}

TEST(PosixCodePage, TheTableConvertsAsTheSystemDoes) {
  const auto toUtf8 = [](std::string_view bytes) {
    return ThroughIconv(bytes, "UTF-8", "CP1252", "\xEF\xBF\xBD");
  };
  const auto fromUtf8 = [](std::string_view text) {
    return ThroughIconv(text, "CP1252", "UTF-8", "?");
  };
  // Every byte, alone and in a run, there and back.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    all += one;
    ASSERT_EQ(platform::Windows1252ToUtf8(one), toUtf8(one)) << b;
    const std::string back = platform::Utf8ToWindows1252(platform::Windows1252ToUtf8(one));
    EXPECT_EQ(back, fromUtf8(toUtf8(one))) << b;
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) {
      EXPECT_EQ(back, one) << b;
    }
  }
  EXPECT_EQ(platform::Windows1252ToUtf8(all), toUtf8(all));

  // Every one- and two-byte sequence, and random sequences of every kind, valid or broken.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(platform::Utf8ToWindows1252(two), fromUtf8(two)) << a << " " << b;
    }
  }
  std::mt19937 random(2019);
  const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xC5, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5,
                                 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF, 0x82, 0xAC, 0xB8, 0xA9};
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < length; ++i) {
      text.push_back(static_cast<char>(
          random() % 3 == 0 ? random() % 256 : interesting[random() % sizeof interesting]));
    }
    ASSERT_EQ(platform::Utf8ToWindows1252(text), fromUtf8(text)) << ::testing::PrintToString(text);
  }
  // Every character of the Basic Multilingual Plane and some beyond.
  for (char32_t c = 0x80; c < 0x30000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    if (c < 0x800) {
      text = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      text = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      text = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    ASSERT_EQ(platform::Utf8ToWindows1252(text), fromUtf8(text)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
