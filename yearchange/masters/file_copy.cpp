// File operations through the platform seam: the whole-file copy the system makes (in the kernel,
// or by sharing blocks, where the file system can), a rename that never replaces, removal, and
// the folder flushed after a rename.
#include "yearchange/masters/file_copy.h"

#include <memory>

#include "app/errors.h"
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
