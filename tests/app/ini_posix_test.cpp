// The settings file on Linux: its permission bits, owner and symbolic links survive a write,
// and a file this user may not read is left alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ini.h"
#include "tests/fixtures/data_folder.h"

namespace {

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Telvar.ini holds the company database password: writing the FinYear section must not open it
// to other users, nor give it to whoever runs the program.
TEST(IniWrite, KeepsThePermissionBitsAndTheOwner) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}}) {
    SCOPED_TRACE(mode);
    fixtures::DataFolder folder;
    const std::string path = folder.programFolder() + "/Telvar.ini";
    std::ofstream(path, std::ios::binary) << "[Login]\r\nDatabasePassword=secret\r\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // Only the superuser can hand the file to another user, as an installer may have done.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    }

    ASSERT_TRUE(app::Write_INI_Value(path, "FinYear", "Year1", "2018"));

    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(after.st_uid, 4242u);
      EXPECT_EQ(after.st_gid, 4343u);
    }
    EXPECT_EQ(fixtures::ReadFileBytes(path),
              "[Login]\r\nDatabasePassword=secret\r\n[FinYear]\r\nYear1=2018\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.programFolder()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
  }
}

// A settings file kept elsewhere and linked beside the program: the write reaches the file the
// links end at, and the links stay links.
TEST(IniWrite, WritesThroughSymbolicLinksToTheirTarget) {
  fixtures::DataFolder folder;
  namespace fs = std::filesystem;
  fs::create_directories(folder.root() + "/shared/conf");
  const std::string target = folder.root() + "/shared/conf/Telvar.ini";
  std::ofstream(target, std::ios::binary) << "[Login]\nDatabasePath=/srv/data/\n";
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // program/Telvar.ini -> ../shared/Telvar.ini (relative) -> <root>/shared/conf/Telvar.ini
  fs::create_symlink(target, folder.root() + "/shared/Telvar.ini");
  const std::string link = folder.programFolder() + "/Telvar.ini";
  fs::create_symlink("../shared/Telvar.ini", link);

  ASSERT_TRUE(app::Write_INI_Value(link, "FinYear", "Year1", "2018"));
  ASSERT_TRUE(app::Write_INI_Value(link, "FinYear", "Year2", "2019"));

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../shared/Telvar.ini");
  EXPECT_TRUE(fs::is_symlink(folder.root() + "/shared/Telvar.ini"));
  EXPECT_EQ(fixtures::ReadFileBytes(target),
            "[Login]\nDatabasePath=/srv/data/\n[FinYear]\nYear1=2018\nYear2=2019\n");
  EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
  EXPECT_EQ(app::Read_INI_Value(link, "FinYear", "Year2", ""), "2019");

  // A link that leads nowhere yet: the write creates the file it names.
  const std::string dangling = folder.programFolder() + "/Other.ini";
  fs::create_symlink(folder.root() + "/shared/Other.ini", dangling);
  ASSERT_TRUE(app::Write_INI_Value(dangling, "FinYear", "Year1", "2018"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(fixtures::ReadFileBytes(folder.root() + "/shared/Other.ini"),
            "[FinYear]\r\nYear1=2018\r\n");

  // A loop of links names no file: nothing is written.
  const std::string loop = folder.programFolder() + "/Loop.ini";
  fs::create_symlink("Loop.ini", loop);
  EXPECT_FALSE(app::Write_INI_Value(loop, "FinYear", "Year1", "2018"));
  EXPECT_TRUE(fs::is_symlink(loop));
}

// Another user's settings file that this user may not read: writing it would keep only the
// FinYear section and drop the product's settings. (The superuser reads every file.)
TEST(IniWrite, LeavesAFileItCannotReadAlone) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "the superuser can read every file";
  }
  fixtures::DataFolder folder;
  const std::string path = folder.programFolder() + "/Telvar.ini";
  std::ofstream(path, std::ios::binary) << "[Login]\r\nDatabasePath=D:\\Data\\\r\n";
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  EXPECT_FALSE(app::Write_INI_Value(path, "FinYear", "Year1", "2018"));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(fixtures::ReadFileBytes(path), "[Login]\r\nDatabasePath=D:\\Data\\\r\n");
}

}  // namespace
