// Jet engine — errors. Every layer of data/jet reports failure by throwing jet::Error; nothing
// below the virtual-table module lets a raw system or library exception escape.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace jet {

// One failure of the engine. kind() says what went wrong in a way callers can branch on; what()
// is a sentence for people, led by the context it happened in ("database 'X': table 'Y', page
// 12: ..."). Messages of some kinds say what failed in their own words ("unsupported database
// format: ACE 14 ...", Jet's "Table 'X' already exists."), others only name the place and the
// fact; Describe() adds the kind's name to the latter. Messages never contain a password.
class Error : public std::runtime_error {
 public:
  enum class Kind {
    Io,
    NotADatabase,
    UnsupportedVersion,
    WrongPassword,
    Corrupt,
    NotSupported,
    NoSuchTable,
    // Writing:
    InUse,         // another connection writes, or the product has the file open
    TableExists,   // a new table's name is taken (names compare as the catalog index does)
    Duplicate,     // a unique index would hold a key twice
    Required,      // a Null where an index or column requires a value
    TooLong,       // a value longer than its column
    OutOfRange,    // a number outside its column's type
    TypeMismatch,  // a value of another kind than its column's type
  };

  Error(Kind kind, const std::string& message, int accessNumber = 0)
      : std::runtime_error(message), kind_(kind), accessNumber_(accessNumber) {}

  Kind kind() const { return kind_; }
  // Access's own number for a write its field rules or relationships refuse (3314: a Null in a
  // Required field, ...), whose message is Access's text; 0 for every other failure.
  int accessNumber() const { return accessNumber_; }

 private:
  Kind kind_;
  int accessNumber_;
};

const char* ErrorKindName(Error::Kind kind);

// The error as one line for people who see nothing else of it (a tool's error output), its kind
// said once: the message, led by the kind's name where the message does not say it.
std::string Describe(const Error& error);

[[noreturn]] void ThrowCorrupt(const std::string& message);

// "no space left on device (/data/NTR/NTR_2020_2021.mdb)": an Io error saying what the system
// said (errno `err`) and where; `what` adds what the engine was doing when it is not plain from
// that ("cannot remove the journal: ...").
[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err);
// The same for an error of the platform seam (platform::Status).
[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, std::error_code status);
// The system's text of an errno value as it reads inside a sentence: "no space left on device".
std::string SystemErrorText(int err);

// Re-throws `error` with `context` ("table 'X', page 12") in front of its message, keeping the
// kind, unless the message already names that context.
[[noreturn]] void RethrowWithContext(const Error& error, const std::string& context);

}  // namespace jet
