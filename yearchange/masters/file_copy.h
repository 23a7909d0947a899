// The whole-file copy that makes a new-year database: byte for byte, never over an existing file
// and never leaving a half-written file under the target's name.
#pragma once

#include <string>

namespace yearchange {

// Copies source to target through a temporary file in the target's folder, flushed to disk and
// then renamed to target without replacing anything there. Raises a run-time error: 53 when
// source is missing, 58 when target exists (also when it appears while the copy runs), 75 for
// any other failure of the file system. On failure nothing is left behind but what was there.
void CopyFileNoOverwrite(const std::string& source, const std::string& target);

// Removes a file; raises 75 when it exists and cannot be removed.
void RemoveFile(const std::string& path);

}  // namespace yearchange
