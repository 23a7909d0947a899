// The engines' failures as the database layer's run-time errors, with the numbers of the error
// catalogue and descriptions a user can act on: SQLite's result codes and the Jet engine's error
// kinds.
#pragma once

#include <cstddef>
#include <string>

namespace jet {
class Error;
}

namespace data {

// A failure SQLite reported: its result code (extended codes allowed) and message. A full disk
// or an I/O error names the file (path) and, when known, the system's error (errno).
[[noreturn]] void RaiseFromSqlite(int code, const std::string& message,
                                  const std::string& path = "", int systemError = 0);

// Jet's error for a table or query the database does not have.
[[noreturn]] void RaiseNoSuchTable(const std::string& name);

// A failure of the Jet engine, by its kind. With `databasePath`, the description names the file
// where the engine's message does not (a damaged page, a row, a refused value: the user must know
// which year's file), except the product's own texts ("Not a valid password.", Jet's "Table 'X'
// already exists.").
[[noreturn]] void RaiseFromJet(const jet::Error& error, const std::string& databasePath = "");

// A failure of the file system (75): "Path/File access error: <what> (<path>)".
[[noreturn]] void RaisePathFileAccess(const std::string& what, const std::string& path);
// The system's text of an errno value as it reads inside a sentence: "no space left on device".
std::string SystemErrorText(int systemError);

// A statement given another number of values than it has ? marks.
[[noreturn]] void RaiseParameterCount(size_t expected, size_t given);
// A statement the layer does not run: "Syntax error in statement (<detail>)."
[[noreturn]] void RaiseSyntaxError(const std::string& detail);

// A change of a Jet file that the engine does not make this way (a catalog change through SQL
// other than the layer's own make-table, drop and create).
[[noreturn]] void RaiseJetWriteNotSupported(const std::string& what);

}  // namespace data
