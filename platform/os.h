// The operating system, as the rest of the program may use it: files, locks, flushes, renames,
// whole-file copies, folder listings, the system's 8-bit code page, the terminal and the
// program's own folder. Nothing else in the program includes a system header for these.
//
// One interface with two implementations, each in a file of its own: os_posix.cpp (Linux) and
// os_windows.cpp (Windows: wide-character calls, so that paths beyond ASCII work). Paths are UTF-8
// text everywhere; the Windows side turns them into UTF-16.
//
// Errors are values, never exceptions: a Status is empty on success, else an error in
// std::generic_category (the POSIX errno numbers), so that both platforms name a full disk, a
// missing file or a refused access alike ("no space left on device"). The Windows side maps its
// own codes onto these where one fits (a file another program holds, by its share mode or a
// lock: device_or_resource_busy) and keeps std::system_category otherwise.
//
// Env is the seam that tests wrap, as LevelDB's Env and SQLite's VFS are wrapped: Env::Get()
// returns the platform's own unless a wrapper was installed with Env::Install, and every caller
// goes through Env::Get(), so the binary under test is the binary that ships.
//
// Who defines what: os.cpp the portable part (ErrorText, Is, IsDiskFull, JoinPath, FolderOf,
// NameOf, PathIgnoringCase, CopyThroughMemory, ReadWholeFile, Env::Get and Env::Install);
// os_posix.cpp and os_windows.cpp everything else (Separator, IsSeparator, AbsolutePath,
// SystemErrorMessage, LocalTime, Env::System and the Env and File behind it, the code page, the
// terminal; on Windows also the UTF-8 and UTF-16 conversions of windows_text.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

using Status = std::error_code;

// The error as a user reads it ("no space left on device"); empty for success.
std::string ErrorText(Status status);
// The text of `status` as the system words it, capitals and full stop included (ErrorText
// tidies it up): strerror's on Linux; on Windows FormatMessage's for the system's own codes (in
// UTF-8), and for the errno numbers the wording Linux has, since the Windows C library has no
// text for many of them.
std::string SystemErrorMessage(Status status);
// A Status in std::generic_category.
inline Status ErrnoStatus(int errnoValue) {
  return Status(errnoValue, std::generic_category());
}
// True when `status` is the generic error `condition` (also for a mapped Windows code).
bool Is(Status status, std::errc condition);
// True for a full disk and for a spent disk quota: both mean no room for what is written.
bool IsDiskFull(Status status);

// The separator between a folder and a name: '/' on Linux, '\' on Windows.
//
// A path's root is no folder's name: "/" on Linux; on Windows "C:\" (or "C:" alone, the current
// folder of drive C), "\\server\share\", "\" (the current drive's) and the long-path forms
// "\\?\C:\" and "\\?\UNC\server\share\".
char Separator();
bool IsSeparator(char c);  // '/', and '\' on Windows
// `folder` + separator + `name`, with no doubled separator ("C:" + "x" is "C:x").
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder part and the name part of a path ("" / the whole path when it has no separator).
// The folder of a file at the root is the root ("/x" -> "/", "C:\x" -> "C:\",
// "\\server\share\x" -> "\\server\share\"); a root alone is its own folder, with no name.
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);
// `path` made absolute against the current folder, with "." and ".." steps and doubled
// separators taken out (no symbolic link is followed); `path` as given when that fails.
std::string AbsolutePath(std::string_view path);

// Which file an open file or a path is, whatever name it goes by.
struct FileIdentity {
  uint64_t volume = 0;  // st_dev / volume serial number
  uint64_t file = 0;    // st_ino / file index
  bool operator==(const FileIdentity&) const = default;
};

enum class FileKind { kMissing, kRegular, kFolder, kOther };

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // last change of the content, nanoseconds since 1970
  int64_t createdNs = 0;   // birth of the file, nanoseconds since 1970; 0 when not kept
  FileIdentity identity;
  bool isLink = false;  // Stat without following: the path itself is a symbolic link
};

enum class Access { kRead, kReadWrite };
enum class Creation {
  kOpenExisting,      // fails with no_such_file_or_directory when missing
  kCreateNew,         // fails with file_exists when the name is taken; the usual permissions of
                      // a new file (0666 less the umask; the folder's inherited ACL on Windows)
  kCreateNewPrivate,  // as kCreateNew, readable and writable by its owner only (0600), for a
                      // file that holds what the owner's file holds until it gets its permissions
  kCreateAlways,      // created, or emptied when it is there; private to its owner
};
enum class LockKind { kShared, kExclusive };
// The byte File::TryLock locks, on both platforms: far past the 2 GB of a Jet file and past any
// byte range the accounting product locks.
inline constexpr uint64_t kLockOffset = uint64_t{1} << 62;

// An open file. Other programs may read and write it meanwhile (Windows: every share mode,
// including delete, so that it can be renamed over while open).
class File {
 public:
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::string& path() const { return path_; }

  // Reads up to out.size() bytes at `offset`; *got is less only at the end of the file.
  // Interrupted and short reads are retried.
  virtual Status ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* got) = 0;
  // Writes every byte at `offset`, retrying short and interrupted writes.
  virtual Status WriteAt(uint64_t offset, std::span<const uint8_t> data) = 0;
  // Writes at the end of the file, whatever its length is now (another program may append too).
  virtual Status Append(std::span<const uint8_t> data) = 0;
  // The file's content and size reach the disk (fsync / FlushFileBuffers).
  virtual Status Sync() = 0;
  // Starts writing the file's changed pages to the disk without waiting, so that a Sync() later
  // has little left to do. A hint: may do nothing.
  virtual void StartWriteback() {}
  virtual Status SetSize(uint64_t size) = 0;
  virtual Status Info(FileInfo* info) = 0;
  // A lock of this open file (not of the process: a second open of the same file in the same
  // process is another holder). It covers one byte far past any content, so it never keeps
  // another program from reading or writing the file (Windows locks are mandatory); it only
  // meets other locks. Never waits: *acquired is false when another holder has a conflicting
  // lock. Closing the file releases it.
  virtual Status TryLock(LockKind kind, bool* acquired) = 0;
  virtual void Unlock() = 0;

 protected:
  explicit File(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

struct FolderEntry {
  std::string name;                  // UTF-8
  FileKind kind = FileKind::kOther;  // of what the entry leads to: symbolic links followed
};

class Env {
 public:
  virtual ~Env() = default;

  // The Env every caller uses: the platform's own, or the wrapper last installed.
  static Env& Get();
  // The platform's own Env (what a wrapper forwards to).
  static Env& System();
  // Makes `env` the one Get() returns; nullptr restores the platform's own. The caller keeps
  // `env` alive while it is installed.
  static void Install(Env* env);

  // Opens `path`. A folder, a device, a pipe or anything else that is not a regular file is
  // refused (std::errc::invalid_argument; is_a_directory for a folder) without waiting on it.
  virtual Status Open(const std::string& path, Access access, Creation creation,
                      std::unique_ptr<File>* file) = 0;
  // Stat of `path`, following symbolic links unless `followLinks` is false. A missing path is
  // success with kind kMissing.
  virtual Status Stat(const std::string& path, FileInfo* info, bool followLinks = true) = 0;
  // The file at the end of `path`'s chain of symbolic links (`path` itself when it is none);
  // too_many_symbolic_link_levels for a loop.
  virtual Status ResolveLinks(const std::string& path, std::string* target) = 0;
  // The entries of `folder`, in no particular order, without "." and "..".
  virtual Status ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) = 0;
  virtual Status CreateFolder(const std::string& folder) = 0;  // file_exists when it is there
  // Removes a file; no_such_file_or_directory when it is not there.
  virtual Status Remove(const std::string& path) = 0;
  // Gives `from` the name `to` only when `to` is free (file_exists otherwise), as one step.
  virtual Status RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Gives `from` the name `to`, replacing the file there as one step: every reader finds either
  // the old file or the new one. Programs that have the old file open keep reading it.
  virtual Status RenameReplace(const std::string& from, const std::string& to) = 0;
  // Makes the names created, renamed or removed in `folder` ("": the current folder) survive a
  // power cut, as far as the file system can (best effort on file systems and platforms that
  // cannot).
  virtual Status SyncFolder(const std::string& folder) = 0;
  // Copies the whole content of `from` into `to` (both open; `to` empty), in the kernel or by
  // sharing blocks where the file system can.
  virtual Status CopyContent(File& from, File& to) = 0;
  // Gives `to` the permissions of the file at `original`: mode, owner and group (as far as this
  // user may), access control lists and Windows attributes. For a file about to replace it.
  virtual Status CopyPermissions(const std::string& original, File& to) = 0;

  // The folder holding the running program (UTF-8, no trailing separator).
  virtual std::string ProgramFolder() = 0;
};

// The file `path` names as Windows would find it: `path` itself when something carries that
// name, else the one entry of its folder whose name differs from the last part of `path` in
// letter case only (A to Z; the first in byte order when several do), else `path` as given. The
// accounting product's files come from Windows, where "NTR_2019_2020.MDB" answers to
// "NTR_2019_2020.mdb"; on a file system that ignores case the first look already finds it.
std::string PathIgnoringCase(const std::string& path);

// The calendar date and the time of day of `when` on this machine's clock (its time zone and
// summer time): localtime_r on Linux, localtime_s on Windows.
std::tm LocalTime(std::time_t when);

// Copies the whole content of `from` into `to` through memory, a megabyte at a time: what
// CopyContent does where the system cannot copy between two files.
Status CopyThroughMemory(File& from, File& to);

// The whole content of an open file, read from its start.
Status ReadWholeFile(File& file, std::string* content);

// Text in the system's 8-bit code page: the ANSI code page on Windows, Windows-1252 elsewhere.
// Characters the code page cannot hold become '?', as the system's conversion does (with no
// "best fit" on Windows: 'ā' is '?', not 'a'). Windows converts by the system, which reads the
// five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) as the control
// characters of the same number; the table elsewhere reads them as U+FFFD.
std::string AnsiToUtf8(std::string_view bytes);
std::string Utf8ToAnsi(std::string_view text);

// The terminal (standard streams 0, 1 and 2).
namespace terminal {
bool IsTerminal(int stream);
// Columns of the terminal on `stream`; nullopt when unknown.
std::optional<int> Columns(int stream);
// True when `stream` is a terminal on which "\r" and the erase-line sequence ESC [ K overwrite
// the line (a terminal that is not "dumb"; a Windows console, once asked to take such sequences).
bool CanOverwriteLine(int stream);
// Writes UTF-8 text to `stream` (1 or 2) so that it reads right: on a Windows console as
// UTF-16, elsewhere as the bytes given. Returns false when the stream is closed.
bool Write(int stream, std::string_view text);
// A closed pipe or a hung-up terminal must not end the program half-way through a change
// (SIGPIPE, SIGHUP); nothing to do on Windows.
void IgnoreHangups();
}  // namespace terminal

}  // namespace platform
