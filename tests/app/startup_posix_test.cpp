// Start-up on Linux with a settings file that is no regular file: a pipe, a link to a device.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "app/mdl_global.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/process.h"

namespace {

// A pipe or a device named Telvar.ini is not read: start-up goes on at once, as without a
// settings file, and writes nothing over it. (Reading a pipe waits for a writer; reading
// /dev/zero never ends.)
TEST(Startup, ASettingsFileThatIsNoFileDoesNotHoldItUp) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to a device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fixtures::DataFolder folder;
    const std::string path = folder.programFolder() + "/Telvar.ini";
    test.make(path);
    const fixtures::ChildEnd end = fixtures::RunInChild([&] {
      ::alarm(10);  // a start-up that waits is ended, and fails the test
      app::ProgramState state;
      app::Main(state, folder.programFolder());
      if (state.DatabasePath != "" || state.databasePassword != "" || state.Year1 != 2019) {
        throw std::runtime_error("settings read from what is no settings file");
      }
    });
    EXPECT_FALSE(end.killed) << "signal " << end.signal;
    EXPECT_EQ(end.exitCode, 0);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_FALSE(S_ISREG(after.st_mode)) << "nothing was written in its place";
  }
}

// A settings file linked beside the program is written where the link leads, and so is the
// temporary copy a killed write leaves: start-up removes it there.
TEST(Startup, RemovesALeftoverBesideTheLinkedSettingsFile) {
  fixtures::DataFolder folder;
  std::filesystem::create_directories(folder.root() + "/shared");
  const std::string target = folder.root() + "/shared/Telvar.ini";
  std::ofstream(target, std::ios::binary) << "[Login]\r\nDatabasePassword=Secret\r\n";
  std::filesystem::create_symlink(target, folder.programFolder() + "/Telvar.ini");
  const std::string leftover = target + ".yc-AbC123";
  std::ofstream(leftover, std::ios::binary) << "[Login]\r\nDatabasePassword=Secret\r\n";

  app::ProgramState state;
  app::Main(state, folder.programFolder());

  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.programFolder() + "/Telvar.ini"));
  EXPECT_EQ(state.databasePassword, "Secret");
}

}  // namespace
