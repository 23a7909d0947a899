// The platform seam on Linux (see os.h): POSIX and Linux calls on file descriptors, paths as the
// bytes given (UTF-8), the code page by the Windows-1252 table.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/os.h"
#include "platform/windows_1252.h"

namespace platform {

char Separator() {
  return '/';
}

bool IsSeparator(char c) {
  return c == '/';
}

std::string AbsolutePath(std::string_view path) {
  // POSIX paths are the bytes given, so the standard library's path holds them unchanged here.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? std::string(path) : full.lexically_normal().string();
}

std::string SystemErrorMessage(Status status) {
  return status.message();  // errno numbers in either category, as strerror gives them
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

std::string AnsiToUtf8(std::string_view bytes) {
  return Windows1252ToUtf8(bytes);
}

std::string Utf8ToAnsi(std::string_view text) {
  return Utf8ToWindows1252(text);
}

namespace {

Status LastError() {
  return ErrnoStatus(errno);
}

int64_t Nanoseconds(int64_t seconds, int64_t nanoseconds) {
  return seconds * 1000000000 + nanoseconds;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

// statx where the kernel has it (it also gives the birth time), else stat. `fd` >= 0 asks about
// the open file, else about `path`.
Status StatOf(int fd, const char* path, bool followLinks, FileInfo* info) {
  *info = FileInfo{};
  struct statx sx {};
  const int flags = fd >= 0 ? AT_EMPTY_PATH : (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(fd >= 0 ? fd : AT_FDCWD, fd >= 0 ? "" : path, flags, STATX_BASIC_STATS | STATX_BTIME,
              &sx) == 0) {
    info->kind = KindOf(sx.stx_mode);
    info->isLink = S_ISLNK(sx.stx_mode);
    info->size = sx.stx_size;
    info->modifiedNs = Nanoseconds(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    if (sx.stx_mask & STATX_BTIME) {
      info->createdNs = Nanoseconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    }
    info->identity.volume = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    info->identity.file = sx.stx_ino;
    return {};
  }
  if (errno != ENOSYS) return LastError();
  struct stat st {};
  const int rc = fd >= 0 ? ::fstat(fd, &st) : followLinks ? ::stat(path, &st) : ::lstat(path, &st);
  if (rc != 0) return LastError();
  info->kind = KindOf(st.st_mode);
  info->isLink = S_ISLNK(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->modifiedNs = Nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  info->identity.volume = (uint64_t{major(st.st_dev)} << 32) | minor(st.st_dev);
  info->identity.file = static_cast<uint64_t>(st.st_ino);
  return {};
}

class PosixFile final : public File {
 public:
  PosixFile(std::string path, int fd) : File(std::move(path)), fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  int fd() const { return fd_; }

  Status ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* got) override {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return LastError();
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    *got = done;
    return {};
  }

  Status WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) return ErrnoStatus(ENOSPC);  // nothing taken: no room
      done += static_cast<size_t>(n);
    }
    return {};
  }

  Status Append(std::span<const uint8_t> data) override {
    // Each write lands at the end as the file is then, through the append flag of this open
    // file, which is cleared again: Linux would otherwise append positioned writes too.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) return LastError();
    Status status;
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        status = LastError();
        break;
      }
      if (n == 0) {
        status = ErrnoStatus(ENOSPC);
        break;
      }
      done += static_cast<size_t>(n);
    }
    ::fcntl(fd_, F_SETFL, flags);
    return status;
  }

  Status Sync() override { return ::fsync(fd_) == 0 ? Status() : LastError(); }

  void StartWriteback() override { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

  Status SetSize(uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return LastError();
    }
    return {};
  }

  Status Info(FileInfo* info) override { return StatOf(fd_, nullptr, true, info); }

  // An open-file-description lock: unlike a classic POSIX lock it belongs to this open file, not
  // to the process, and is not dropped when another descriptor of the same file is closed.
  Status TryLock(LockKind kind, bool* acquired) override {
    *acquired = false;
    if (!SetLock(kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK)) {
      if (errno == EAGAIN || errno == EACCES) return {};
      return LastError();
    }
    *acquired = true;
    return {};
  }

  void Unlock() override { SetLock(F_UNLCK); }

 private:
  bool SetLock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kLockOffset);
    lock.l_len = 1;
    while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  int fd_;
};

class PosixEnv final : public Env {
 public:
  Status Open(const std::string& path, Access access, Creation creation,
              std::unique_ptr<File>* file) override {
    file->reset();
    // What is there already and is no regular file is refused before it is opened: opening a
    // pipe waits for a writer, and opening a device may do something. (An exclusive create
    // refuses every name that is taken, as file_exists.)
    const bool exclusive =
        creation == Creation::kCreateNew || creation == Creation::kCreateNewPrivate;
    struct stat st {};
    if (!exclusive && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return NotAFile(st.st_mode);
    }
    int flags =
        O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (access == Access::kReadWrite ? O_RDWR : O_RDONLY);
    mode_t mode = 0;
    switch (creation) {
      case Creation::kOpenExisting:
        break;
      case Creation::kCreateNew:
        flags |= O_CREAT | O_EXCL;
        mode = 0666;
        break;
      case Creation::kCreateNewPrivate:
        flags |= O_CREAT | O_EXCL;
        mode = 0600;
        break;
      case Creation::kCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        mode = 0600;
        break;
    }
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) return LastError();
    // The name may have changed hands since the look above.
    if (::fstat(fd, &st) != 0) {
      const Status status = LastError();
      ::close(fd);
      return status;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return NotAFile(st.st_mode);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *file = std::make_unique<PosixFile>(path, fd);
    return {};
  }

  Status Stat(const std::string& path, FileInfo* info, bool followLinks) override {
    const Status status = StatOf(-1, path.c_str(), followLinks, info);
    if (Is(status, std::errc::no_such_file_or_directory) ||
        Is(status, std::errc::not_a_directory)) {
      *info = FileInfo{};
      return {};
    }
    return status;
  }

  Status ResolveLinks(const std::string& path, std::string* target) override {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
      struct stat st {};
      if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        *target = current;
        return {};
      }
      std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
      ssize_t length = 0;
      while ((length = ::readlink(current.c_str(), buffer.data(), buffer.size())) >= 0 &&
             static_cast<size_t>(length) == buffer.size()) {
        buffer.resize(buffer.size() * 2);  // the link grew meanwhile
      }
      if (length < 0) return LastError();
      const std::string next(buffer.data(), static_cast<size_t>(length));
      const std::string folder = FolderOf(current);
      current =
          (!next.empty() && next.front() == '/') || folder.empty() ? next : JoinPath(folder, next);
    }
    return ErrnoStatus(ELOOP);
  }

  Status ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) override {
    entries->clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return LastError();
    Status status;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) status = LastError();
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      FolderEntry listed{name, FileKind::kOther};
      if (entry->d_type == DT_REG) {
        listed.kind = FileKind::kRegular;
      } else if (entry->d_type == DT_DIR) {
        listed.kind = FileKind::kFolder;
      } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) listed.kind = KindOf(st.st_mode);
      }
      entries->push_back(std::move(listed));
    }
    ::closedir(dir);
    return status;
  }

  Status CreateFolder(const std::string& folder) override {
    return ::mkdir(folder.c_str(), 0777) == 0 ? Status() : LastError();
  }

  Status Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? Status() : LastError();
  }

  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return LastError();
    // The file system cannot rename without replacing: a hard link fails the same way when the
    // name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return LastError();
    // Nor hard links (FAT and some network shares): the name is reserved by an exclusive create,
    // then the file is renamed over the empty file this call owns.
    const int reserved = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (reserved < 0) return LastError();
    ::close(reserved);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      const Status status = LastError();
      ::unlink(to.c_str());
      return status;
    }
    return {};
  }

  Status RenameReplace(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? Status() : LastError();
  }

  Status SyncFolder(const std::string& folder) override {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const Status status = ::fsync(fd) == 0 ? Status() : LastError();
    ::close(fd);
    return status;
  }

  Status CopyContent(File& from, File& to) override {
    auto* source = dynamic_cast<PosixFile*>(&from);
    auto* target = dynamic_cast<PosixFile*>(&to);
    if (source == nullptr || target == nullptr) return CopyThroughMemory(from, to);
    // The kernel copies, or shares the blocks where the file system can. Explicit offsets from
    // the start: the whole file, whatever the handles' positions.
    bool copiedAny = false;
    off_t readAt = 0;
    off_t writeAt = 0;
    for (;;) {
      const ssize_t copied =
          ::copy_file_range(source->fd(), &readAt, target->fd(), &writeAt, size_t{1} << 30, 0);
      if (copied > 0) {
        copiedAny = true;
        continue;
      }
      if (copied == 0) return {};
      if (errno == EINTR) continue;
      if (!copiedAny && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                         errno == EOPNOTSUPP || errno == EBADF)) {
        return CopyThroughMemory(from, to);
      }
      return LastError();
    }
  }

  Status CopyPermissions(const std::string& original, File& to) override {
    auto* target = dynamic_cast<PosixFile*>(&to);
    if (target == nullptr) return ErrnoStatus(EINVAL);
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0) return LastError();
    // Only the superuser may give a file to another user; anyone else keeps their own ownership
    // and, where allowed, the old group. The mode is kept either way.
    if (::fchown(target->fd(), st.st_uid, st.st_gid) != 0 &&
        ::fchown(target->fd(), static_cast<uid_t>(-1), st.st_gid) != 0) {
      // The file stays the writer's own.
    }
    if (::fchmod(target->fd(), st.st_mode & 07777) != 0) return LastError();
    CopyAccessControlList(original, target->fd());
    return {};
  }

  std::string ProgramFolder() override {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length > 0 && static_cast<size_t>(length) < buffer.size()) {
      return FolderOf(std::string_view(buffer.data(), static_cast<size_t>(length)));
    }
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
  }

 private:
  static Status NotAFile(mode_t mode) { return ErrnoStatus(S_ISDIR(mode) ? EISDIR : EINVAL); }

  // The original's access control list beyond its mode bits, where it has one and the file
  // system keeps them; nothing else is lost when it cannot be copied, since the mode is kept.
  static void CopyAccessControlList(const std::string& original, int fd) {
    static constexpr char kName[] = "system.posix_acl_access";
    std::vector<char> acl(1024);
    ssize_t size = ::getxattr(original.c_str(), kName, acl.data(), acl.size());
    if (size < 0 && errno == ERANGE) {
      size = ::getxattr(original.c_str(), kName, nullptr, 0);
      if (size <= 0) return;
      acl.resize(static_cast<size_t>(size));
      size = ::getxattr(original.c_str(), kName, acl.data(), acl.size());
    }
    if (size <= 0) return;
    ::fsetxattr(fd, kName, acl.data(), static_cast<size_t>(size), 0);
  }
};

}  // namespace

Env& Env::System() {
  static PosixEnv env;
  return env;
}

namespace terminal {

bool IsTerminal(int stream) {
  return ::isatty(stream) == 1;
}

std::optional<int> Columns(int stream) {
  winsize size{};
  if (::ioctl(stream, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return std::nullopt;
}

bool CanOverwriteLine(int stream) {
  const char* term = std::getenv("TERM");
  return IsTerminal(stream) && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool Write(int stream, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(stream, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void IgnoreHangups() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
}

}  // namespace terminal

}  // namespace platform
