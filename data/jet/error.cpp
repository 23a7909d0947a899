// Jet engine — errors (see error.h). The system's error texts come from the platform seam.
#include "data/jet/error.h"

#include "platform/os.h"

namespace jet {

const char* ErrorKindName(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::Io:
      return "I/O error";
    case Error::Kind::NotADatabase:
      return "not a database";
    case Error::Kind::UnsupportedVersion:
      return "unsupported database format";
    case Error::Kind::WrongPassword:
      return "wrong password";
    case Error::Kind::Corrupt:
      return "corrupt database";
    case Error::Kind::NotSupported:
      return "not supported";
    case Error::Kind::NoSuchTable:
      return "no such table";
    case Error::Kind::InUse:
      return "database in use";
    case Error::Kind::TableExists:
      return "table exists";
    case Error::Kind::Duplicate:
      return "duplicate key";
    case Error::Kind::Required:
      return "value required";
    case Error::Kind::TooLong:
      return "value too long";
    case Error::Kind::OutOfRange:
      return "value out of range";
    case Error::Kind::TypeMismatch:
      return "type mismatch";
  }
  return "error";
}

std::string Describe(const Error& error) {
  switch (error.kind()) {
    // Their messages say what failed in their own words: the format and version found, the
    // password, the table, or Jet's own sentence for a refused change.
    case Error::Kind::NotADatabase:
    case Error::Kind::UnsupportedVersion:
    case Error::Kind::WrongPassword:
    case Error::Kind::NoSuchTable:
    case Error::Kind::InUse:
    case Error::Kind::TableExists:
    case Error::Kind::Duplicate:
    case Error::Kind::Required:
    case Error::Kind::TooLong:
    case Error::Kind::OutOfRange:
    case Error::Kind::TypeMismatch:
      return error.what();
    // Their messages name the place and the fact ("page 12 has no row slot 3"), not the failure.
    case Error::Kind::Io:
    case Error::Kind::Corrupt:
    case Error::Kind::NotSupported:
      break;
  }
  return std::string(ErrorKindName(error.kind())) + ": " + error.what();
}

void ThrowCorrupt(const std::string& message) {
  throw Error(Error::Kind::Corrupt, message);
}

void RethrowWithContext(const Error& error, const std::string& context) {
  std::string message = error.what();
  if (message.find(context) != std::string::npos) throw error;
  throw Error(error.kind(), context + ": " + message);
}

std::string SystemErrorText(int err) {
  return platform::ErrorText(platform::ErrnoStatus(err));
}

void ThrowIo(const std::string& what, const std::string& path, int err) {
  ThrowIo(what, path, platform::ErrnoStatus(err));
}

void ThrowIo(const std::string& what, const std::string& path, std::error_code status) {
  const std::string reason = platform::ErrorText(status);
  throw Error(Error::Kind::Io, (what.empty() ? reason : what + ": " + reason) + " (" + path + ")");
}

}  // namespace jet
