// File operations on POSIX file systems: copy_file_range (the kernel copies, or shares the blocks
// where the file system can), else read and write; renameat2 with RENAME_NOREPLACE, else a hard
// link, else a name reserved by an exclusive create; fsync of the folder after a rename.
#include "yearchange/masters/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/errors.h"
#include "data/storage/errors.h"

namespace yearchange {

namespace {

[[noreturn]] void RaiseFileNotFound() {
  throw app::RuntimeError(app::err::kFileNotFound, "File not found");
}

[[noreturn]] void RaiseFileAlreadyExists() {
  throw app::RuntimeError(app::err::kFileAlreadyExists, "File already exists");
}

[[noreturn]] void RaiseSystemError(int systemError, const std::string& path) {
  data::RaisePathFileAccess(data::SystemErrorText(systemError), path);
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

// Removes the file it names unless released: what a failed copy made goes again.
class MadeFile {
 public:
  explicit MadeFile(std::string path) : path_(std::move(path)) {}
  ~MadeFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  MadeFile(const MadeFile&) = delete;
  MadeFile& operator=(const MadeFile&) = delete;
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

void WriteAll(int fd, const char* bytes, size_t size, const std::string& target) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno, target);
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

void ReadAndWrite(int from, int to, const std::string& source, const std::string& target) {
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno, source);
    }
    if (got == 0) return;
    WriteAll(to, buffer.data(), static_cast<size_t>(got), target);
  }
}

void CopyContents(int from, int to, const std::string& source, const std::string& target) {
  bool copiedAny = false;
  while (true) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (copied > 0) {
      copiedAny = true;
      continue;
    }
    if (copied == 0) return;
    if (errno == EINTR) continue;
    // Kernels and file systems that cannot copy between these files: copy through memory.
    if (!copiedAny && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EBADF)) {
      ReadAndWrite(from, to, source, target);
      return;
    }
    // The kernel does not say which side failed; a full disk or a write error is the target's.
    RaiseSystemError(errno, errno == EIO ? source : target);
  }
}

void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: some file systems cannot sync a folder
  ::close(fd);
}

}  // namespace

void CopyFileExclusive(const std::string& source, const std::string& target) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) RaiseFileNotFound();
    RaiseSystemError(errno, source);
  }
  struct stat status {};
  if (::fstat(from.get(), &status) != 0) RaiseSystemError(errno, source);
  if (!S_ISREG(status.st_mode)) RaiseSystemError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, source);

  Descriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (to.get() < 0) {
    if (errno == EEXIST) RaiseFileAlreadyExists();
    RaiseSystemError(errno, target);
  }
  MadeFile made(target);
  CopyContents(from.get(), to.get(), source, target);
  // The copy starts on its way to the disk now, while the caller works on it; flushing it later
  // then has little left to wait for.
  ::sync_file_range(to.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!to.Close()) RaiseSystemError(errno, target);
  made.Release();
}

void RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) RaiseFileAlreadyExists();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) RaiseSystemError(errno, to);
    // The file system cannot rename without replacing: a hard link fails the same way when the
    // name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
    } else {
      if (errno == EEXIST) RaiseFileAlreadyExists();
      if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) RaiseSystemError(errno, to);
      // Nor hard links (FAT and some network shares): reserve the name with an exclusive create,
      // then rename over the empty file this call owns.
      const int reserved = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (reserved < 0) {
        if (errno == EEXIST) RaiseFileAlreadyExists();
        RaiseSystemError(errno, to);
      }
      ::close(reserved);
      if (::rename(from.c_str(), to.c_str()) != 0) {
        const int systemError = errno;
        ::unlink(to.c_str());
        RaiseSystemError(systemError, to);
      }
    }
  }
  SyncFolderOf(to);
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseSystemError(errno, path);
}

}  // namespace yearchange
