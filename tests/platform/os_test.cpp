// The platform seam on this system: files opened, created, written and locked as the program
// relies on, names given without replacing, whole-file copies with their permissions, folder
// listings, links, and the Windows-1252 table against the system's own converter (iconv).
#include "platform/os.h"

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/windows_1252.h"

namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::Creation;
using platform::Env;
using platform::File;
using platform::FileKind;
using platform::Status;

// A fresh folder of its own, removed with everything in it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "yc-platform-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::unique_ptr<File> OpenOrFail(const std::string& path, Access access,
                                 Creation creation = Creation::kOpenExisting) {
  std::unique_ptr<File> file;
  const Status status = Env::Get().Open(path, access, creation, &file);
  EXPECT_FALSE(status) << path << ": " << status.message();
  return file;
}

std::string ReadAll(File& file) {
  std::string bytes(1 << 16, '\0');
  size_t got = 0;
  EXPECT_FALSE(
      file.ReadAt(0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), &got));
  bytes.resize(got);
  return bytes;
}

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
  platform::FileInfo byName;
  ASSERT_FALSE(Env::Get().Stat(path, &byName));
  EXPECT_EQ(byName.identity, info.identity);
  EXPECT_EQ(byName.modifiedNs, info.modifiedNs);

  // Another program appending meanwhile: the append lands after what it wrote.
  { std::ofstream(path, std::ios::binary | std::ios::app) << "++"; }
  ASSERT_FALSE(file->Append(Bytes("end")));
  EXPECT_EQ(ReadBytes(path), "helo orld!++end");
  ASSERT_FALSE(file->SetSize(4));
  EXPECT_EQ(ReadBytes(path), "helo");

  size_t got = 99;
  uint8_t beyond[8];
  EXPECT_FALSE(file->ReadAt(100, beyond, &got));
  EXPECT_EQ(got, 0u);
  file.reset();

  // The modes of a creation: taken names, the permissions of new and private files, emptying.
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(platform::Is(Env::Get().Open(path, Access::kReadWrite, Creation::kCreateNew, &file),
                           std::errc::file_exists));
  EXPECT_TRUE(
      platform::Is(Env::Get().Open(path, Access::kReadWrite, Creation::kCreateNewPrivate, &file),
                   std::errc::file_exists));
  OpenOrFail(folder / "new", Access::kReadWrite, Creation::kCreateNew);
  EXPECT_EQ(ModeOf(folder / "new"), 0644u);
  OpenOrFail(folder / "private", Access::kReadWrite, Creation::kCreateNewPrivate);
  EXPECT_EQ(ModeOf(folder / "private"), 0600u);
  OpenOrFail(folder / "always", Access::kReadWrite, Creation::kCreateAlways);
  EXPECT_EQ(ModeOf(folder / "always"), 0600u);
  OpenOrFail(path, Access::kReadWrite, Creation::kCreateAlways);
  EXPECT_EQ(ReadBytes(path), "");
  ::umask(mask);
}

// Only regular files are opened: a folder, a pipe, a device, or a link to one of them is refused
// at once. A pipe with no writer would otherwise hold the open for ever.
TEST(PlatformFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  Folder folder;
  fs::create_directory(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink(folder / "pipe", folder / "link-to-pipe");
  fs::create_symlink("/dev/zero", folder / "link-to-device");
  struct Case {
    std::string path;
    std::errc expected;
  };
  const Case cases[] = {
      {folder / "folder", std::errc::is_a_directory},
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

// The lock of an open file: one byte far past the content, held by the open file, not the
// process; never in the way of reading or writing.
TEST(PlatformFile, LocksBelongToTheOpenFileAndLeaveTheContentFree) {
  Folder folder;
  const std::string path = folder / "db.mdb";
  WriteBytes(path, std::string(8192, 'x'));
  auto first = OpenOrFail(path, Access::kReadWrite);
  auto second = OpenOrFail(path, Access::kReadWrite);
  bool acquired = false;
  ASSERT_FALSE(first->TryLock(platform::LockKind::kExclusive, &acquired));
  EXPECT_TRUE(acquired);
  ASSERT_FALSE(second->TryLock(platform::LockKind::kExclusive, &acquired));
  EXPECT_FALSE(acquired) << "a second open in the same process is another holder";
  ASSERT_FALSE(second->TryLock(platform::LockKind::kShared, &acquired));
  EXPECT_FALSE(acquired);

  // Other programs still read and write the content, and lock ranges of their own.
  ASSERT_FALSE(second->WriteAt(0, Bytes("ok")));
  EXPECT_EQ(ReadAll(*second).substr(0, 3), "okx");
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

  // Another process meets the lock too.
  EXPECT_TRUE(ReturnsInTime([&] {
    std::unique_ptr<File> other;
    bool got = true;
    if (Env::Get().Open(path, Access::kReadWrite, Creation::kOpenExisting, &other) ||
        other->TryLock(platform::LockKind::kExclusive, &got) || got) {
      std::_Exit(1);
    }
  }));

  first->Unlock();
  ASSERT_FALSE(second->TryLock(platform::LockKind::kShared, &acquired));
  EXPECT_TRUE(acquired);
  ASSERT_FALSE(first->TryLock(platform::LockKind::kShared, &acquired));
  EXPECT_TRUE(acquired) << "shared locks share";
  ASSERT_FALSE(first->TryLock(platform::LockKind::kExclusive, &acquired));
  EXPECT_FALSE(acquired);
  second.reset();  // closing releases
  ASSERT_FALSE(first->TryLock(platform::LockKind::kExclusive, &acquired));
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
  EXPECT_FALSE(fs::exists(folder / "built"));
  EXPECT_EQ(ReadBytes(folder / "placed"), "new year");
  EXPECT_FALSE(env.SyncFolder(folder.path()));

  // Replacing: a reader of the old file keeps reading it.
  auto reader = OpenOrFail(folder / "taken", Access::kRead);
  EXPECT_FALSE(env.RenameReplace(folder / "placed", folder / "taken"));
  EXPECT_EQ(ReadBytes(folder / "taken"), "new year");
  EXPECT_EQ(ReadAll(*reader), "someone else's");

  EXPECT_FALSE(env.Remove(folder / "taken"));
  EXPECT_TRUE(platform::Is(env.Remove(folder / "taken"), std::errc::no_such_file_or_directory));
  EXPECT_FALSE(env.CreateFolder(folder / "sub"));
  EXPECT_TRUE(platform::Is(env.CreateFolder(folder / "sub"), std::errc::file_exists));
}

// A whole-file copy with every byte, and the permissions a file about to replace another takes
// from it: mode, owner and group as far as this user may.
TEST(PlatformNames, CopiesContentAndPermissions) {
  Folder folder;
  std::string bytes;
  std::mt19937 random(7);
  for (int i = 0; i < (3 << 20) + 17; ++i)
    bytes.push_back(static_cast<char>(random()));
  WriteBytes(folder / "old", bytes);
  ASSERT_EQ(::chmod((folder / "old").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((folder / "old").c_str(), 4242, 4343), 0);
  }

  auto from = OpenOrFail(folder / "old", Access::kRead);
  auto to = OpenOrFail(folder / "new", Access::kReadWrite, Creation::kCreateNewPrivate);
  ASSERT_FALSE(Env::Get().CopyContent(*from, *to));
  ASSERT_FALSE(Env::Get().CopyPermissions(folder / "old", *to));
  to.reset();
  EXPECT_TRUE(ReadBytes(folder / "new") == bytes);
  EXPECT_EQ(ModeOf(folder / "new"), 0640u);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "new").c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
  } else {
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  EXPECT_TRUE(platform::Is(Env::Get().CopyPermissions(folder / "gone", *from),
                           std::errc::no_such_file_or_directory));
}

TEST(PlatformNames, ListsFoldersStatsAndFollowsLinks) {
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
  EXPECT_TRUE(platform::Is(Env::Get().ListFolder(folder / "missing", &entries),
                           std::errc::no_such_file_or_directory));

  platform::FileInfo info;
  ASSERT_FALSE(Env::Get().Stat(folder / "missing", &info));
  EXPECT_EQ(info.kind, FileKind::kMissing);
  ASSERT_FALSE(Env::Get().Stat(folder / "file.txt/below", &info));  // a file is no folder
  EXPECT_EQ(info.kind, FileKind::kMissing);
  ASSERT_FALSE(Env::Get().Stat(folder / "XYZ", &info));
  EXPECT_EQ(info.kind, FileKind::kFolder);
  EXPECT_FALSE(info.isLink);
  ASSERT_FALSE(Env::Get().Stat(folder / "XYZ", &info, /*followLinks=*/false));
  EXPECT_TRUE(info.isLink);
  EXPECT_EQ(info.kind, FileKind::kOther);

  // Chains of links, relative and absolute, end at their file; a loop is an error.
  fs::create_directories(folder / "shared/conf");
  fs::create_symlink(folder / "shared/conf/Telvar.ini", folder / "shared/Telvar.ini");
  fs::create_symlink("../shared/Telvar.ini", folder / "ABC/Telvar.ini");
  fs::create_symlink("loop", folder / "loop");
  std::string target;
  ASSERT_FALSE(Env::Get().ResolveLinks(folder / "ABC/Telvar.ini", &target));
  EXPECT_EQ(fs::path(target).lexically_normal(),
            fs::path(folder / "shared/conf/Telvar.ini").lexically_normal());
  ASSERT_FALSE(Env::Get().ResolveLinks(folder / "file.txt", &target));
  EXPECT_EQ(target, folder / "file.txt");
  EXPECT_TRUE(platform::Is(Env::Get().ResolveLinks(folder / "loop", &target),
                           std::errc::too_many_symbolic_link_levels));

  const std::string program = Env::Get().ProgramFolder();
  EXPECT_TRUE(fs::exists(fs::path(program) / "platform_tests")) << program;
}

TEST(PlatformPaths, JoinSplitAndErrorTexts) {
  EXPECT_EQ(platform::Separator(), '/');
  EXPECT_EQ(platform::JoinPath("/data/", "NTR"), "/data/NTR");
  EXPECT_EQ(platform::JoinPath("/data", "NTR"), "/data/NTR");
  EXPECT_EQ(platform::JoinPath("", "Telvar.ini"), "/Telvar.ini");
  struct Split {
    std::string path, folder, name;
  };
  for (const Split& s : {Split{"/data/NTR/NTR.zco", "/data/NTR", "NTR.zco"}, Split{"/x", "/", "x"},
                         Split{"Telvar.ini", "", "Telvar.ini"}, Split{"data/", "data", ""}}) {
    EXPECT_EQ(platform::FolderOf(s.path), s.folder) << s.path;
    EXPECT_EQ(platform::NameOf(s.path), s.name) << s.path;
  }
  EXPECT_EQ(platform::AbsolutePath("/data/./NTR/../VDO"), "/data/VDO");
  EXPECT_EQ(platform::AbsolutePath("x.ini"), (fs::current_path() / "x.ini").string());

  EXPECT_EQ(platform::ErrorText({}), "");
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(ENOSPC)), "no space left on device");
  EXPECT_EQ(platform::ErrorText(platform::ErrnoStatus(EIO)), "input/output error");
  EXPECT_TRUE(platform::IsDiskFull(platform::ErrnoStatus(ENOSPC)));
  EXPECT_TRUE(platform::IsDiskFull(platform::ErrnoStatus(EDQUOT)));
  EXPECT_FALSE(platform::IsDiskFull(platform::ErrnoStatus(EIO)));
  EXPECT_FALSE(platform::Is({}, std::errc::io_error));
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

TEST(CodePage, Windows1252BothWays) {
  EXPECT_EQ(platform::AnsiToUtf8("\x80 \x9F \xE9"), "\xE2\x82\xAC \xC5\xB8 \xC3\xA9");
  EXPECT_EQ(platform::Utf8ToAnsi("\xE2\x82\xAC \xC3\xA9"), "\x80 \xE9");
  // A character the code page does not hold becomes '?'.
  EXPECT_EQ(platform::Utf8ToAnsi("a\xE4\xB8\xADz"), "a?z");
}

TEST(CodePage, TheTableConvertsAsTheSystemDoes) {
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
