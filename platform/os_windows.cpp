// The platform seam on Windows (see os.h): the wide-character calls of the Win32 API on handles,
// paths turned from UTF-8 into UTF-16 (and into the long-path form "\\?\" where they pass the
// old limit of 260 characters), the system's ANSI code page, the console.
//
// Choices where Windows differs from POSIX:
// - Append writes at the offset 0xFFFFFFFF'FFFFFFFF, which the system takes as the end of the
//   file at the time of the write, as a handle opened for appending does; positioned writes of
//   the same handle stay positioned.
// - New files get the access control list they inherit from their folder, the private ones too:
//   a file of a shared data folder stays usable by the other users that folder admits (the
//   journal of a database is replayed by whoever opens it next).
// - RenameReplace renames with POSIX semantics where the system has them (Windows 10 on NTFS),
//   so that a file that is open can be replaced; elsewhere MoveFileEx replaces a file nobody has
//   open, and an open one steps aside first (RenameReplacingByStepAside). (Wine 8 has no rename
//   of POSIX semantics.)
// - SyncFolder has nothing to flush: the names a rename or a create gives are in the file
//   system's own log (MoveFileEx is asked to write through); it only checks the folder is there.
// - Removing a read-only file takes its read-only attribute away first, as POSIX removes a file
//   of mode 0444.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the access-control header relies on it.
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/os.h"
#include "platform/windows_text.h"

namespace platform {

// --- text and paths ---------------------------------------------------------------------------

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

namespace {

bool IsWideSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size asked for, the terminating null included
  }
}

// The UTF-16 path the wide calls take. Paths near the old limit (248 characters is the limit of
// a folder's path) go in the long-path form, which takes neither "/" nor "." and ".." steps, so
// they are made absolute first.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.size() < 248 || wide.starts_with(L"\\\\?\\")) return wide;
  const std::wstring full = FullPath(wide);
  if (full.empty() || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return full.empty() ? wide : full;
  }
  if (full.size() >= 2 && IsWideSeparator(full[0]) && IsWideSeparator(full[1])) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// A path the system gave in its long-path form, as a user writes it.
std::wstring WithoutLongPathPrefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

// --- errors -----------------------------------------------------------------------------------

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// A Windows code as the generic error it means, where there is one; the Windows code otherwise.
Status WindowsStatus(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ErrnoStatus(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrnoStatus(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
      return ErrnoStatus(EBUSY);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return ErrnoStatus(ENOSPC);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return ErrnoStatus(EEXIST);
    case ERROR_DIRECTORY:
      return ErrnoStatus(ENOTDIR);
    case ERROR_DIR_NOT_EMPTY:
      return ErrnoStatus(ENOTEMPTY);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ErrnoStatus(EINVAL);
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrnoStatus(ENAMETOOLONG);
    case ERROR_WRITE_PROTECT:
      return ErrnoStatus(EROFS);
    case ERROR_NOT_SAME_DEVICE:
      return ErrnoStatus(EXDEV);
    case ERROR_TOO_MANY_OPEN_FILES:
      return ErrnoStatus(EMFILE);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ErrnoStatus(ENOMEM);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return ErrnoStatus(EPIPE);
    case ERROR_INVALID_HANDLE:
      return ErrnoStatus(EBADF);
    case ERROR_CANT_RESOLVE_FILENAME:
      return ErrnoStatus(ELOOP);
    case ERROR_NOT_SUPPORTED:
      return ErrnoStatus(ENOTSUP);
    // What the disk could not read: the source's fault in a copy.
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
      return ErrnoStatus(EIO);
    default:
      return Status(static_cast<int>(code), std::system_category());
  }
}

Status LastError() {
  return WindowsStatus(GetLastError());
}

// What a Stat takes for a path that leads nowhere: a missing file or folder on the way, a file
// where a folder would be, a name no file can have ("a?b").
bool IsMissing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_DRIVE || code == ERROR_DIRECTORY || code == ERROR_INVALID_NAME;
}

// The errno numbers as Linux words them: the Windows C library has no text for the numbers
// beyond 42 ("unknown error") and odd ones for some below ("resource device" for EBUSY).
struct ErrnoName {
  int value;
  std::string_view text;
};

constexpr ErrnoName kErrnoTexts[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {ESRCH, "No such process"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {E2BIG, "Argument list too long"},
    {ENOEXEC, "Exec format error"},
    {EBADF, "Bad file descriptor"},
    {ECHILD, "No child processes"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EFAULT, "Bad address"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EMLINK, "Too many links"},
    {EPIPE, "Broken pipe"},
    {EDOM, "Numerical argument out of domain"},
    {ERANGE, "Numerical result out of range"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENAMETOOLONG, "File name too long"},
    {ENOLCK, "No locks available"},
    {ENOSYS, "Function not implemented"},
    {ENOTEMPTY, "Directory not empty"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ELOOP, "Too many levels of symbolic links"},
    {ENOTSUP, "Operation not supported"},
    {EOPNOTSUPP, "Operation not supported"},
    {ECANCELED, "Operation canceled"},
    {EOVERFLOW, "Value too large for defined data type"},
    {ETIMEDOUT, "Connection timed out"},
    {ETXTBSY, "Text file busy"},
    {EWOULDBLOCK, "Resource temporarily unavailable"},
};

std::string_view ErrnoText(int value) {
  for (const ErrnoName& name : kErrnoTexts) {
    if (name.value == value) return name.text;
  }
  return {};
}

// --- file information -------------------------------------------------------------------------

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// FILETIME counts 100 ns steps from 1601; 0 stands for a time not kept.
int64_t Nanoseconds(FILETIME time) {
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  if (ticks == 0) return 0;
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (static_cast<int64_t>(ticks) - kTicksFrom1601To1970) * 100;
}

// A symbolic link or a junction: a reparse point that stands for another name. (Other reparse
// points, such as files kept in the cloud or deduplicated, are the files they seem.)
bool IsLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

// The creation time as the file system keeps it; 0 under Wine, which reports the last change of
// the file's status there (it moves with every write), not its birth.
int64_t CreatedNs(const FILETIME& creation) {
  static const bool kept = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
  }();
  return kept ? Nanoseconds(creation) : 0;
}

Status InfoOfHandle(HANDLE handle, FileInfo* info) {
  *info = FileInfo{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    info->kind = FileKind::kOther;
    return {};
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!GetFileInformationByHandle(handle, &data)) return LastError();
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->kind = folder ? FileKind::kFolder : FileKind::kRegular;
  if (!folder) info->size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  info->modifiedNs = Nanoseconds(data.ftLastWriteTime);
  info->createdNs = CreatedNs(data.ftCreationTime);
  info->identity.volume = data.dwVolumeSerialNumber;
  info->identity.file = (uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Only a handle opened on the reparse point itself sees one: the link, when it is one.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        IsLinkTag(tag.FileAttributes, tag.ReparseTag)) {
      info->isLink = true;
      info->kind = FileKind::kOther;
      info->size = 0;
    }
  }
  return {};
}

// Whether the name itself (not what it leads to) is a symbolic link or a junction.
bool IsLinkAt(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!handle.valid() ||
      !GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return true;  // a reparse point that cannot be asked: taken for a link
  }
  return IsLinkTag(tag.FileAttributes, tag.ReparseTag);
}

// --- the open file ----------------------------------------------------------------------------

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// ReadFile and WriteFile take a DWORD count: large transfers go in steps.
constexpr size_t kMaxTransfer = size_t{1} << 30;

class WindowsFile final : public File {
 public:
  WindowsFile(std::string path, HANDLE handle, bool writable)
      : File(std::move(path)), handle_(handle), writable_(writable) {}
  ~WindowsFile() override { CloseHandle(handle_); }

  HANDLE handle() const { return handle_; }

  Status ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* got) override {
    size_t done = 0;
    while (done < out.size()) {
      OVERLAPPED at = At(offset + done);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(out.size() - done, kMaxTransfer));
      if (!ReadFile(handle_, out.data() + done, want, &n, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        *got = done;
        return WindowsStatus(error);
      }
      if (n == 0) break;
      done += n;
    }
    *got = done;
    return {};
  }

  Status WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    return Write(data, [&](size_t done) { return At(offset + done); });
  }

  Status Append(std::span<const uint8_t> data) override {
    // Both halves of the offset all ones: the end of the file as it is at each write.
    return Write(data, [](size_t) {
      OVERLAPPED atEnd{};
      atEnd.Offset = 0xFFFFFFFF;
      atEnd.OffsetHigh = 0xFFFFFFFF;
      return atEnd;
    });
  }

  // A handle opened for reading has nothing of its own to flush (and FlushFileBuffers refuses
  // it).
  Status Sync() override {
    if (!writable_) return {};
    return FlushFileBuffers(handle_) ? Status() : LastError();
  }

  Status SetSize(uint64_t size) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) ? Status()
                                                                                    : LastError();
  }

  Status Info(FileInfo* info) override { return InfoOfHandle(handle_, info); }

  // LockFileEx locks belong to the handle. Unlike a POSIX lock they pile up instead of
  // replacing each other, so a change of kind gives the old lock up first, as POSIX does in one
  // step.
  Status TryLock(LockKind kind, bool* acquired) override {
    *acquired = false;
    if (held_ == kind) {
      *acquired = true;
      return {};
    }
    const std::optional<LockKind> before = held_;
    if (before) Unlock();
    Status status = Lock(kind, acquired);
    if (!*acquired && before) {
      bool again = false;
      Lock(*before, &again);  // keeps the lock it had, as a refused POSIX change does
    }
    return status;
  }

  void Unlock() override {
    if (!held_) return;
    OVERLAPPED at = At(kLockOffset);
    UnlockFileEx(handle_, 0, 1, 0, &at);
    held_.reset();
  }

 private:
  Status Lock(LockKind kind, bool* acquired) {
    *acquired = false;
    OVERLAPPED at = At(kLockOffset);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(handle_, flags, 0, 1, 0, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return {};
      return WindowsStatus(error);
    }
    *acquired = true;
    held_ = kind;
    return {};
  }

  template <typename Where>
  Status Write(std::span<const uint8_t> data, Where where) {
    size_t done = 0;
    while (done < data.size()) {
      OVERLAPPED at = where(done);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(data.size() - done, kMaxTransfer));
      if (!WriteFile(handle_, data.data() + done, want, &n, &at)) return LastError();
      if (n == 0) return ErrnoStatus(ENOSPC);  // nothing taken: no room
      done += n;
    }
    return {};
  }

  HANDLE handle_;
  bool writable_;
  std::optional<LockKind> held_;
};

// The file attributes a copy takes over (not those the system keeps for itself: compressed,
// encrypted, sparse, reparse point).
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives `handle` the owner, group and access control list of `security`. The list is what
// matters; the owner and group only go over with the privilege to give files away, and the
// file stays the writer's own otherwise.
Status CopySecurity(PSECURITY_DESCRIPTOR security, PSID owner, PSID group, PACL dacl, HANDLE file) {
  HANDLE reopened = ReOpenFile(file, READ_CONTROL | WRITE_DAC | WRITE_OWNER, kShareAll, 0);
  if (reopened == INVALID_HANDLE_VALUE) {
    reopened = ReOpenFile(file, READ_CONTROL | WRITE_DAC, kShareAll, 0);
  }
  Handle handle(reopened);
  if (!handle.valid()) return LastError();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(security, &control, &revision);
  // A list that does not inherit from its folder stays so; one that does inherits from the
  // folder of the copy, which is the original's.
  const SECURITY_INFORMATION which =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (dacl != nullptr || (control & SE_DACL_PRESENT) != 0) {
    const DWORD error =
        SetSecurityInfo(handle.get(), SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) return WindowsStatus(error);
  }
  if (SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner, group,
                      nullptr, nullptr) != ERROR_SUCCESS) {
    // Not this user's to give away: the file stays the writer's own.
  }
  return {};
}

// FileRenameInfoEx of the handle information classes, which mingw-w64's headers declare only
// for a Windows version number they cannot be given.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The rename of POSIX semantics: `to` replaced even while programs have it open (sharing
// deletion), which go on reading the old file. nullopt where the system or the file system
// cannot rename so.
std::optional<Status> RenameReplacingOpenFiles(const std::wstring& from, const std::wstring& to) {
  Handle source(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!source.valid()) return LastError();
  const std::wstring target = to.starts_with(L"\\\\?\\") ? to : FullPath(to);
  if (target.empty()) return std::nullopt;
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target.begin(), target.end(), rename->FileName);
  if (SetFileInformationByHandle(source.get(), kFileRenameInfoEx, rename,
                                 static_cast<DWORD>(buffer.size()))) {
    return Status();
  }
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
      error == ERROR_NOT_SUPPORTED) {
    return std::nullopt;
  }
  return WindowsStatus(error);
}

// Where the old file is open (sharing deletion) and no rename of POSIX semantics exists (Windows
// before 10, FAT, network shares, Wine), a file that is open may still be renamed: the old file
// steps aside to "<to>.yc-XXXXXX", `from` takes the name `to`, and the old file is deleted (its
// programs go on reading it until they close it). Between the two renames the name is free for
// an instant: a program opening it then finds no file, never a mixture of two. Should the second
// rename fail, the old file gets its name back.
Status RenameReplacingByStepAside(const std::string& from, const std::string& to) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  uint64_t seed = GetTickCount64() ^ (uint64_t{GetCurrentProcessId()} << 32);
  const std::wstring target = WidePath(to);
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t bits = seed ^ (++counter * 0x9E3779B97F4A7C15ull);
    std::string aside = to + ".yc-";
    for (int i = 0; i < 6; ++i, bits /= kLetters.size())
      aside.push_back(kLetters[bits % kLetters.size()]);
    const std::wstring asideWide = WidePath(aside);
    if (!MoveFileExW(target.c_str(), asideWide.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
      return WindowsStatus(error);
    }
    if (!MoveFileExW(WidePath(from).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const Status status = LastError();
      MoveFileExW(asideWide.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      return status;
    }
    // Deleted once its last program closes it; a copy the delete misses is an unheld leftover
    // the next writer of the file removes.
    DeleteFileW(asideWide.c_str());
    return {};
  }
  return ErrnoStatus(EEXIST);
}

class WindowsEnv final : public Env {
 public:
  Status Open(const std::string& path, Access access, Creation creation,
              std::unique_ptr<File>* file) override {
    file->reset();
    const std::wstring wide = WidePath(path);
    // A folder cannot be opened as a file at all (the system answers "access denied"); an
    // exclusive create refuses every name that is taken, as file_exists.
    const bool exclusive =
        creation == Creation::kCreateNew || creation == Creation::kCreateNewPrivate;
    if (!exclusive && IsFolder(wide)) return ErrnoStatus(EISDIR);
    DWORD desired = GENERIC_READ | (access == Access::kReadWrite ? GENERIC_WRITE : 0);
    DWORD disposition = OPEN_EXISTING;
    switch (creation) {
      case Creation::kOpenExisting:
        break;
      case Creation::kCreateNew:
      case Creation::kCreateNewPrivate:
        disposition = CREATE_NEW;
        break;
      case Creation::kCreateAlways:
        // Opened, or created, and emptied only once it is known to be a file: CREATE_ALWAYS would
        // also take the attributes of a file that is there, and refuse a hidden one.
        disposition = OPEN_ALWAYS;
        desired |= GENERIC_WRITE;
        break;
    }
    Handle handle(CreateFileW(wide.c_str(), desired, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED && !exclusive && IsFolder(wide)) {
        return ErrnoStatus(EISDIR);
      }
      return WindowsStatus(error);
    }
    // A device (NUL, CON, COM1, a pipe) answers to a name too; only a file on a disk is one.
    BY_HANDLE_FILE_INFORMATION data{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.get(), &data)) {
      return ErrnoStatus(EINVAL);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ErrnoStatus(EISDIR);
    if (creation == Creation::kCreateAlways) {
      FILE_END_OF_FILE_INFO end{};
      if (!SetFileInformationByHandle(handle.get(), FileEndOfFileInfo, &end, sizeof end)) {
        return LastError();
      }
    }
    const bool writable = (desired & GENERIC_WRITE) != 0;
    *file = std::make_unique<WindowsFile>(path, handle.release(), writable);
    return {};
  }

  Status Stat(const std::string& path, FileInfo* info, bool followLinks) override {
    *info = FileInfo{};
    const std::wstring wide = WidePath(path);
    // Attributes only: no share mode of another program is in the way.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    Handle handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              flags, nullptr));
    if (handle.valid()) return InfoOfHandle(handle.get(), info);
    const DWORD error = GetLastError();
    if (IsMissing(error)) return {};
    // Some files cannot be opened even for their attributes (the system's paging file); their
    // folder still tells what they are, without an identity.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD again = GetLastError();
      return IsMissing(again) ? Status() : WindowsStatus(error);
    }
    if (followLinks && IsLinkAt(wide)) return WindowsStatus(error);  // the link, not its target
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->kind = folder ? FileKind::kFolder : FileKind::kRegular;
    if (!folder) info->size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info->modifiedNs = Nanoseconds(data.ftLastWriteTime);
    info->createdNs = CreatedNs(data.ftCreationTime);
    if (!followLinks && IsLinkAt(wide)) {
      info->isLink = true;
      info->kind = FileKind::kOther;
      info->size = 0;
    }
    return {};
  }

  // The system names the file a handle leads to, whatever chain of links and junctions led
  // there. A link whose target is missing cannot be opened: no_such_file_or_directory.
  Status ResolveLinks(const std::string& path, std::string* target) override {
    const std::wstring wide = WidePath(path);
    if (!IsLinkAt(wide)) {
      *target = path;
      return {};
    }
    Handle handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return LastError();
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) return LastError();
      if (length < final.size()) {
        final.resize(length);
        break;
      }
      final.resize(length);  // the size asked for, the terminating null included
    }
    *target = Utf8(WithoutLongPathPrefix(std::move(final)));
    return {};
  }

  Status ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) override {
    entries->clear();
    const std::wstring wide = WidePath(folder);
    if (wide.empty()) return ErrnoStatus(ENOENT);
    std::wstring pattern = wide;
    if (!IsWideSeparator(pattern.back()) && pattern.back() != L':') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return WindowsStatus(error);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ErrnoStatus(ENOTDIR);
      if (error == ERROR_FILE_NOT_FOUND) return {};  // the root of an empty drive
      return WindowsStatus(error);
    }
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      FolderEntry entry{Utf8(name), FileKind::kOther};
      const bool folderEntry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (IsLinkTag(data.dwFileAttributes, data.dwReserved0)) {
        // A link counts as what it leads to; one that leads nowhere as kOther.
        FileInfo info;
        if (!Stat(JoinPath(folder, entry.name), &info, true) && info.kind != FileKind::kMissing) {
          entry.kind = info.kind;
        }
      } else {
        entry.kind = folderEntry ? FileKind::kFolder : FileKind::kRegular;
      }
      entries->push_back(std::move(entry));
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES ? Status() : WindowsStatus(error);
  }

  Status CreateFolder(const std::string& folder) override {
    return CreateDirectoryW(WidePath(folder).c_str(), nullptr) ? Status() : LastError();
  }

  Status Remove(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (DeleteFileW(wide.c_str())) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) return WindowsStatus(error);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return WindowsStatus(error);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ErrnoStatus(EISDIR);
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return WindowsStatus(error);
    if (!SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      return WindowsStatus(error);
    }
    if (DeleteFileW(wide.c_str())) return {};
    const Status status = LastError();
    SetFileAttributesW(wide.c_str(), attributes);
    return status;
  }

  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)
               ? Status()
               : LastError();
  }

  // Programs that have the old file open keep it when they opened it sharing deletion (this
  // seam's files do): the rename of POSIX semantics (Windows 10 on NTFS) replaces a file that is
  // open. Where the system or the file system has no such rename, MoveFileEx replaces a file
  // nobody has open, and an open one steps aside first. A program that opened the old file
  // without sharing deletion keeps the rename from happening either way (permission_denied).
  Status RenameReplace(const std::string& from, const std::string& to) override {
    const std::wstring source = WidePath(from);
    const std::wstring target = WidePath(to);
    if (const std::optional<Status> status = RenameReplacingOpenFiles(source, target)) {
      return *status;
    }
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
      return WindowsStatus(error);
    }
    return RenameReplacingByStepAside(from, to);
  }

  Status SyncFolder(const std::string& folder) override {
    if (folder.empty()) return {};
    const DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ErrnoStatus(ENOTDIR);
    return {};
  }

  Status CopyContent(File& from, File& to) override { return CopyThroughMemory(from, to); }

  Status CopyPermissions(const std::string& original, File& to) override {
    auto* target = dynamic_cast<WindowsFile*>(&to);
    if (target == nullptr) return ErrnoStatus(EINVAL);
    const std::wstring wide = WidePath(original);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return LastError();

    PSECURITY_DESCRIPTOR security = nullptr;
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    const DWORD error = GetNamedSecurityInfoW(
        wide.c_str(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
        &group, &dacl, nullptr, &security);
    // A file system without access control lists (FAT) has only the attributes to give.
    if (error == ERROR_SUCCESS) {
      const Status status = CopySecurity(security, owner, group, dacl, target->handle());
      LocalFree(security);
      if (status) return status;
    } else if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      return WindowsStatus(error);
    }

    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = data.dwFileAttributes & kCopiedAttributes;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(target->handle(), FileBasicInfo, &basic, sizeof basic)
               ? Status()
               : LastError();
  }

  std::string ProgramFolder() override {
    std::wstring buffer(MAX_PATH, L'\0');
    while (buffer.size() <= 32768) {
      const DWORD length =
          GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) break;
      if (length < buffer.size()) {
        buffer.resize(length);
        return FolderOf(Utf8(WithoutLongPathPrefix(buffer)));
      }
      buffer.resize(buffer.size() * 2);  // cut short: a longer path
    }
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring current(length, L'\0');
    current.resize(GetCurrentDirectoryW(length, current.data()));
    return Utf8(current);
  }

 private:
  static bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

}  // namespace

char Separator() {
  return '\\';
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string AbsolutePath(std::string_view path) {
  if (path.empty()) return std::string(path);
  const std::wstring full = FullPath(Wide(path));
  return full.empty() ? std::string(path) : Utf8(full);
}

std::string SystemErrorMessage(Status status) {
  if (status.category() == std::generic_category()) {
    const std::string_view text = ErrnoText(status.value());
    return text.empty() ? status.message() : std::string(text);
  }
  if (status.category() != std::system_category()) return status.message();
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  if (length == 0 || buffer == nullptr) return "error " + std::to_string(status.value());
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return Utf8(text);
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

Env& Env::System() {
  static WindowsEnv env;
  return env;
}

// --- the code page ----------------------------------------------------------------------------

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::wstring FromCodePage(UINT codePage, std::string_view bytes) {
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
  if (bytes.empty() || IsAscii(bytes)) return std::string(bytes);
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return std::string(bytes);
  return Utf8(FromCodePage(codePage, bytes));
}

std::string Utf8ToAnsi(std::string_view text) {
  if (text.empty() || IsAscii(text)) return std::string(text);
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return std::string(text);
  const std::wstring wide = FromCodePage(CP_UTF8, text);
  // No "best fit" ('a' for 'ā'): what the code page cannot hold becomes '?'.
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, "?", nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length, "?",
                      nullptr);
  return bytes;
}

// --- the terminal -----------------------------------------------------------------------------

namespace terminal {

namespace {

HANDLE StreamHandle(int stream) {
  const DWORD which = stream == 0   ? STD_INPUT_HANDLE
                      : stream == 1 ? STD_OUTPUT_HANDLE
                      : stream == 2 ? STD_ERROR_HANDLE
                                    : 0;
  if (which == 0) return nullptr;
  HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

bool IsTerminal(int stream) {
  return IsConsole(StreamHandle(stream));
}

std::optional<int> Columns(int stream) {
  HANDLE handle = StreamHandle(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == nullptr || !GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return columns;
}

bool CanOverwriteLine(int stream) {
  HANDLE handle = StreamHandle(stream);
  DWORD mode = 0;
  if (handle == nullptr || !GetConsoleMode(handle, &mode)) return false;
  // Consoles of Windows 10 and later take the terminal sequences once asked to; an older one
  // refuses, and progress is then one line per text as in a file.
  constexpr DWORD kVirtualTerminalProcessing = 0x0004;
  return (mode & kVirtualTerminalProcessing) != 0 ||
         SetConsoleMode(handle, mode | kVirtualTerminalProcessing);
}

bool Write(int stream, std::string_view text) {
  HANDLE handle = stream == 1 || stream == 2 ? StreamHandle(stream) : nullptr;
  if (handle == nullptr) return false;
  if (IsConsole(handle)) {
    // The console shows UTF-16 whatever its code page is.
    const std::wstring wide = Wide(text);
    size_t done = 0;
    while (done < wide.size()) {
      size_t want = std::min<size_t>(wide.size() - done, 8192);
      // A pair of surrogates stays together.
      if (done + want < wide.size() && want > 1 && IS_HIGH_SURROGATE(wide[done + want - 1])) --want;
      DWORD n = 0;
      if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(want), &n, nullptr) ||
          n == 0) {
        return false;
      }
      done += n;
    }
    return true;
  }
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(text.size() - done, kMaxTransfer));
    if (!WriteFile(handle, text.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

void IgnoreHangups() {
  // A closed pipe is an error of the write on Windows, and a closed console ends the process
  // the same way whatever it does.
}

}  // namespace terminal

}  // namespace platform
