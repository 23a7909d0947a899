// Whole-file copy on POSIX file systems: read and write descriptors, fsync, and a rename that
// refuses to replace (renameat2 with RENAME_NOREPLACE, else a hard link, else a reserved name).
#include "yearchange/masters/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "app/errors.h"

namespace yearchange {

namespace {

// Not in the shared catalogue: the number a whole-file copy reports when its target exists.

[[noreturn]] void RaiseFileNotFound() {
  throw app::RuntimeError(app::err::kFileNotFound, "File not found");
}

[[noreturn]] void RaiseFileAlreadyExists() {
  throw app::RuntimeError(app::err::kFileAlreadyExists, "File already exists");
}

[[noreturn]] void RaisePathFileAccess() {
  throw app::RuntimeError(app::err::kPathFileAccess, "Path/File access error");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the last writes reached the file.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes the temporary file unless the copy got through to the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

std::string TemporaryPathBeside(const std::string& target) {
  std::random_device device;
  char tag[32];
  std::snprintf(tag, sizeof(tag), "%08x%08x", device(), device());
  return target + ".yc-copy-" + tag + ".tmp";
}

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaisePathFileAccess();
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

void CopyContents(int from, int to) {
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      RaisePathFileAccess();
    }
    if (got == 0) return;
    WriteAll(to, buffer.data(), static_cast<size_t>(got));
  }
}

// Gives the temporary file the target's name unless something already carries that name.
void RenameNoReplace(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  if (errno == EEXIST) RaiseFileAlreadyExists();
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) RaisePathFileAccess();
  // The file system cannot rename without replacing: a hard link fails the same way when the
  // name is taken.
  if (::link(temporary.c_str(), target.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return;
  }
  if (errno == EEXIST) RaiseFileAlreadyExists();
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) RaisePathFileAccess();
  // Nor hard links (FAT and some network shares): reserve the name with an exclusive create,
  // then rename over the empty file this copy owns.
  const int reserved = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (reserved < 0) {
    if (errno == EEXIST) RaiseFileAlreadyExists();
    RaisePathFileAccess();
  }
  ::close(reserved);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(target.c_str());
    RaisePathFileAccess();
  }
}

void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the file itself is already on disk
  ::close(fd);
}

}  // namespace

void CopyFileNoOverwrite(const std::string& source, const std::string& target) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) RaiseFileNotFound();
    RaisePathFileAccess();
  }
  struct stat status {};
  if (::fstat(from.get(), &status) != 0 || !S_ISREG(status.st_mode)) RaisePathFileAccess();
  if (::access(target.c_str(), F_OK) == 0) RaiseFileAlreadyExists();

  TemporaryFile temporary(TemporaryPathBeside(target));
  Descriptor to(::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (to.get() < 0) {
    temporary.Release();  // not made, so not ours to remove
    RaisePathFileAccess();
  }
  CopyContents(from.get(), to.get());
  if (::fsync(to.get()) != 0) RaisePathFileAccess();
  if (!to.Close()) RaisePathFileAccess();
  RenameNoReplace(temporary.path(), target);
  temporary.Release();
  SyncFolderOf(target);
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) RaisePathFileAccess();
}

}  // namespace yearchange
