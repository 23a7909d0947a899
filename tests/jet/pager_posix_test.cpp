// The pager on Linux: a file made immutable for real is opened for reading and refuses changes,
// where the file system and the user can make a file immutable.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/jet/jet_test_support.h"

namespace {

using jet_test::FixturePath;
using jet_test::ReadFileBytes;
using jet_test::TempFile;

TEST(Pager, AnImmutableFileIsOpenedForReading) {
  TempFile copy(ReadFileBytes(FixturePath("company.mdb")));
  const int fd = ::open(copy.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system keeps no immutable flag";
  }
  const int before = flags;
  flags |= FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "only the superuser makes a file immutable";
  }
  {
    const int writable = ::open(copy.path().c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_LT(writable, 0);
    EXPECT_EQ(errno, EPERM);
    if (writable >= 0) ::close(writable);
  }
  jet_test::ExpectReadOnlyOpen(copy.path());
  ::ioctl(fd, FS_IOC_SETFLAGS, &before);
  ::close(fd);
}

}  // namespace
