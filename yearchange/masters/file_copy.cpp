// File operations through the platform seam: the whole-file copy the system makes (in the kernel,
// or by sharing blocks, where the file system can) with the original's permissions, a rename that
// never replaces, removal, and the folder flushed after a rename.
#include "yearchange/masters/file_copy.h"

#include <memory>
#include <optional>

#include "app/errors.h"
#include "data/company_paths.h"
#include "data/storage/errors.h"
#include "platform/os.h"

namespace yearchange {

namespace {

[[noreturn]] void RaiseFileNotFound() {
  throw app::RuntimeError(app::err::kFileNotFound, "File not found");
}

[[noreturn]] void RaiseFileAlreadyExists() {
  throw app::RuntimeError(app::err::kFileAlreadyExists, "File already exists");
}

[[noreturn]] void RaiseSystemError(platform::Status status, const std::string& path) {
  data::RaisePathFileAccess(platform::ErrorText(status), path);
}

// The product's lock file beside `database` when there is one (in any letter case, as Windows
// finds it).
std::optional<std::string> ProductLockFile(const std::string& database) {
  const std::string lockFile = platform::PathIgnoringCase(data::ProductLockFilePath(database));
  platform::FileInfo info;
  if (platform::Env::Get().Stat(lockFile, &info) || info.kind == platform::FileKind::kMissing) {
    return std::nullopt;
  }
  return lockFile;
}

// Removes the file it names unless released: what a failed copy made goes again.
class MadeFile {
 public:
  explicit MadeFile(std::string path) : path_(std::move(path)) {}
  ~MadeFile() {
    if (!path_.empty()) platform::Env::Get().Remove(path_);
  }
  MadeFile(const MadeFile&) = delete;
  MadeFile& operator=(const MadeFile&) = delete;
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

void CopyFileExclusive(const std::string& source, const std::string& target) {
  platform::Env& env = platform::Env::Get();
  std::unique_ptr<platform::File> from;
  if (platform::Status status =
          env.Open(source, platform::Access::kRead, platform::Creation::kOpenExisting, &from)) {
    if (platform::Is(status, std::errc::no_such_file_or_directory) ||
        platform::Is(status, std::errc::not_a_directory)) {
      RaiseFileNotFound();
    }
    RaiseSystemError(status, source);
  }
  // The product writes the file in place while it has it open: a copy could catch a change
  // half-way. Refused as the engine refuses a change, before anything is written.
  if (const std::optional<std::string> lockFile = ProductLockFile(source)) {
    throw app::RuntimeError(app::err::kDbFailure,
                            "Could not use '" + source +
                                "'; file already in use (the accounting program has it open: "
                                "its lock file " +
                                platform::NameOf(*lockFile) + " is present).");
  }

  std::unique_ptr<platform::File> to;
  if (platform::Status status =
          env.Open(target, platform::Access::kReadWrite, platform::Creation::kCreateNew, &to)) {
    if (platform::Is(status, std::errc::file_exists)) RaiseFileAlreadyExists();
    RaiseSystemError(status, target);
  }
  MadeFile made(target);
  {
    const std::unique_ptr<platform::File> copy = std::move(to);
    if (platform::Status status = env.CopyContent(*from, *copy)) {
      // The system does not say which side failed; a full disk or a write error is the
      // target's.
      RaiseSystemError(status, platform::Is(status, std::errc::io_error) ? source : target);
    }
    // The new year is the old year's successor: it keeps its mode, owner and group (as far as
    // this user may give them) and its access control list, not those of a new file.
    if (platform::Status status = env.CopyPermissions(source, *copy)) {
      RaiseSystemError(status, target);
    }
    // The copy starts on its way to the disk now, while the caller works on it; flushing it
    // later then has little left to wait for.
    copy->StartWriteback();
  }
  made.Release();
}

void RenameNoReplace(const std::string& from, const std::string& to) {
  platform::Env& env = platform::Env::Get();
  if (platform::Status status = env.RenameNoReplace(from, to)) {
    if (platform::Is(status, std::errc::file_exists)) RaiseFileAlreadyExists();
    RaiseSystemError(status, to);
  }
  env.SyncFolder(platform::FolderOf(to));  // best effort: some file systems cannot
}

void RemoveFile(const std::string& path) {
  const platform::Status status = platform::Env::Get().Remove(path);
  if (status && !platform::Is(status, std::errc::no_such_file_or_directory)) {
    RaiseSystemError(status, path);
  }
}

}  // namespace yearchange
