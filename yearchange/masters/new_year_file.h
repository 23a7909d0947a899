// The new year's database while it is being built: a file under a temporary name in the company
// folder ("ABC_2020_2021.mdb.yc-new-<16 hex digits>.tmp"), renamed to its final name only when it
// is complete and on the disk, so that no half-made new year ever carries that name. Whatever
// the build leaves beside the file goes with it; the leftovers of a run that was cut short (the
// process killed, the machine stopped) are recognised by their names and removed by the next run.
//
// Another run may be building its own new year in the same folder at the same time (a second
// Transfer Masters, or the console beside the window). Each run therefore owns its names through a
// lock file of the same stem (".yc-new-<hex>.lock"), made before any other of its files and locked
// (platform::File::TryLock) for as long as the run lives; the lock goes with the process, however
// it ends. A later run's clearing removes only the files of stems whose lock file is missing or not
// locked. (The lock is not on the ".tmp" itself: the database engine takes the same lock of that
// file while it writes.)
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {
class File;
}

namespace yearchange {

class NewYearFile {
 public:
  // A fresh temporary name beside finalPath, owned through its lock file, which is made and
  // locked here; the temporary file itself is not created yet. 75 when the lock file cannot be
  // made or locked (a read-only folder), naming finalPath.
  explicit NewYearFile(std::string finalPath);
  // Removes the temporary file and its companions, unless it has been placed.
  ~NewYearFile();
  NewYearFile(const NewYearFile&) = delete;
  NewYearFile& operator=(const NewYearFile&) = delete;

  // The temporary file, and the name it is built for.
  const std::string& path() const { return path_; }
  const std::string& finalPath() const { return finalPath_; }

  // Removes what lies beside the temporary name (none of it can be the new file's own), before
  // anything opens the file.
  void ClearCompanions() const;
  // Gives the built file its final name: the journals still carrying that name belong to no file
  // and go first (a database engine would otherwise apply them to the new file); then the rename,
  // which fails with 58 when something has taken the final name meanwhile.
  void Place();
  bool placed() const { return placed_; }
  // Removes the temporary file and its companions now; 75 when one of them cannot be removed.
  void Discard();

  // The same error with the final name where the temporary one stood, since the user knows the
  // file by that name.
  std::string NamingFinalFile(const std::string& text) const;

 private:
  // Removes the lock file, the last of this run's names, and lets go of it.
  void ReleaseOwnership();

  std::string finalPath_;
  std::string path_;
  std::string lockPath_;
  std::unique_ptr<platform::File> lock_;
  bool placed_ = false;
};

// What the database engines keep beside a database file while they change it (see
// data::CompanionSuffixes).
std::vector<std::string> CompanionsOf(const std::string& database);

// Removes from a company folder what runs cut short left there: the temporary files of this
// program (".yc-new-<hex>.tmp", and ".yc-copy-<hex>.tmp" of earlier versions) with everything
// beside them, and the journals of database files that no longer exist. The files of a run that
// is still alive (its lock file locked) are left alone, and so are those whose owner cannot be
// told. A Jet journal beside an existing database is kept: the engine replays it when the
// database is next opened. Files it cannot remove are left; the run does not depend on them.
void RemoveLeftovers(const std::string& companyFolder);

// True for a file name that only an interrupted run of this program leaves behind.
bool IsTemporaryFileName(const std::string& fileName);

}  // namespace yearchange
