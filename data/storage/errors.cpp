// The error mapping of the storage engines (see errors.h). SQLite reports a missing table or
// column, a syntax error and an existing table all as SQLITE_ERROR, so for that code alone its
// message tells them apart.
#include "data/storage/errors.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/errors.h"
#include "data/jet/error.h"

namespace data {

namespace {

using app::RuntimeError;
namespace err = app::err;

// The name after a "prefix: name" message, or empty.
std::string After(const std::string& message, const std::string& prefix) {
  const size_t at = message.find(prefix);
  if (at == std::string::npos) return "";
  return message.substr(at + prefix.size());
}

bool Mentions(const std::string& message, const char* words) {
  return message.find(words) != std::string::npos;
}

// SQLITE_ERROR: what went wrong is only in the message.
[[noreturn]] void RaiseGeneralError(const std::string& message) {
  if (const std::string table = After(message, "no such table: "); !table.empty()) {
    RaiseNoSuchTable(table);
  }
  if (const std::string column = After(message, "no such column: "); !column.empty()) {
    throw RuntimeError(
        err::kDbNoSuchColumn,
        "No value given for one or more required parameters: no column named '" + column + "'.");
  }
  if (Mentions(message, "already exists")) {
    throw RuntimeError(err::kDbTableExists,
                       message.substr(0, 1) == "t" ? "Table " + message.substr(6) : message);
  }
  if (Mentions(message, "syntax error") || Mentions(message, "incomplete input") ||
      Mentions(message, "unrecognized token")) {
    RaiseSyntaxError(message);
  }
  throw RuntimeError(err::kDbFailure, message);
}

}  // namespace

void RaiseFromSqlite(int code, const std::string& message, const std::string& path,
                     int systemError) {
  switch (code & 0xFF) {
    case SQLITE_FULL:
      // SQLite's file layer reports a full disk (ENOSPC) as SQLITE_FULL without keeping errno.
      RaisePathFileAccess(SystemErrorText(ENOSPC), path);
    case SQLITE_IOERR:
      RaisePathFileAccess(systemError ? SystemErrorText(systemError) : message, path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw RuntimeError(err::kDbFailure,
                         "The database file is in use by another user or program and cannot be "
                         "used now (" +
                             message + ").");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw RuntimeError(err::kDbFailure, "Unrecognized database format (" + message + ").");
    case SQLITE_READONLY:
    case SQLITE_PERM:
      throw RuntimeError(err::kDbFailure,
                         "Cannot update. The database or object is read-only (" + message + ").");
    case SQLITE_CONSTRAINT:
      throw RuntimeError(err::kDbFailure,
                         "The change was not made because it would create a duplicate value in "
                         "the index or primary key, or leave a required value empty (" +
                             message + ").");
    default:
      RaiseGeneralError(message);
  }
}

void RaiseNoSuchTable(const std::string& name) {
  throw RuntimeError(err::kDbNoSuchTable,
                     "The database engine cannot find the input table or query '" + name +
                         "'. Make sure it exists and that its name is spelled correctly.");
}

void RaiseFromJet(const jet::Error& error, const std::string& databasePath) {
  const std::string message = error.what();
  // A write Access's own rules refuse: Access's number and its text, as Access shows them.
  if (error.accessNumber() != 0) throw RuntimeError(error.accessNumber(), message);
  const bool namesFile = databasePath.empty() || Mentions(message, databasePath.c_str()) ||
                         error.kind() == jet::Error::Kind::WrongPassword ||
                         error.kind() == jet::Error::Kind::TableExists;
  if (!namesFile) {
    RaiseFromJet(jet::Error(error.kind(), message + " (database '" + databasePath + "')"));
  }
  switch (error.kind()) {
    case jet::Error::Kind::WrongPassword:
      throw RuntimeError(err::kDbWrongPassword, "Not a valid password.");
    case jet::Error::Kind::NoSuchTable:
      throw RuntimeError(err::kDbNoSuchTable, error.what());
    case jet::Error::Kind::NotSupported:
      throw RuntimeError(err::kDbNotSupported, error.what());
    case jet::Error::Kind::TableExists:
      throw RuntimeError(err::kDbTableExists, error.what());
    case jet::Error::Kind::TypeMismatch:
      throw RuntimeError(err::kDbTypeMismatch, error.what());
    case jet::Error::Kind::Io:
      // What the system said and where: "no space left on device (/data/NTR/NTR_2020_2021.mdb)".
      throw RuntimeError(err::kPathFileAccess,
                         std::string("Path/File access error: ") + error.what());
    case jet::Error::Kind::InUse:
    case jet::Error::Kind::Duplicate:
    case jet::Error::Kind::Required:
    case jet::Error::Kind::TooLong:
    case jet::Error::Kind::OutOfRange:
    case jet::Error::Kind::NotADatabase:
    case jet::Error::Kind::UnsupportedVersion:
    case jet::Error::Kind::Corrupt:
      break;
  }
  throw RuntimeError(err::kDbFailure, error.what());
}

void RaisePathFileAccess(const std::string& what, const std::string& path) {
  throw RuntimeError(err::kPathFileAccess,
                     "Path/File access error: " + what + (path.empty() ? "" : " (" + path + ")"));
}

std::string SystemErrorText(int systemError) {
  return jet::SystemErrorText(systemError);
}

void RaiseParameterCount(size_t expected, size_t given) {
  throw RuntimeError(err::kDbNoSuchColumn, "No value given for one or more required parameters (" +
                                               std::to_string(expected) + " expected, " +
                                               std::to_string(given) + " given).");
}

void RaiseSyntaxError(const std::string& detail) {
  throw RuntimeError(err::kDbSyntax, "Syntax error in statement (" + detail + ").");
}

void RaiseJetWriteNotSupported(const std::string& what) {
  throw RuntimeError(err::kDbNotSupported,
                     "A Jet database cannot be changed this way (" + what + ").");
}

}  // namespace data
