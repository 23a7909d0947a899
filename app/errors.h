// Run-time errors of the program: one exception type carrying a number and a description, the
// catalogue of the numbers in use, and the error report that a command's trap shows.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace app {

class WindowPort;

// Numbers of the run-time errors the program raises or passes on. The database numbers are the
// ones the Jet OLE DB provider reports, so that a report reads as users know it.
namespace err {
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternal = 51;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyOpen = 55;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kInvalidPropertyArrayIndex = 381;
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kItemNotFound = 3265;  // no such column name or position
inline constexpr int32_t kObjectClosed = 3704;  // operation on a closed connection or cursor
inline constexpr int32_t kObjectOpen = 3705;    // opening what is already open
// Database provider errors.
inline constexpr int32_t kDbNoSuchTable = -2147217865;    // input table or query not found
inline constexpr int32_t kDbNoSuchColumn = -2147217904;   // unknown name: "no value given"
inline constexpr int32_t kDbSyntax = -2147217900;         // syntax error in a statement
inline constexpr int32_t kDbTableExists = -2147217900;    // same number as a syntax error
inline constexpr int32_t kDbWrongPassword = -2147217843;  // not a valid password
inline constexpr int32_t kDbNotSupported = -2147217837;   // operation the engine cannot do
inline constexpr int32_t kDbTypeMismatch = -2147217913;   // value of the wrong type for a column
inline constexpr int32_t kDbFailure = -2147467259;        // file missing, locked, not a database
}  // namespace err

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int32_t number, std::string description);
  // An error whose report keeps its usual words, with a hint beside it that says what to look
  // at (which file, which setting); the report shows the hint in status panel 2.
  RuntimeError(int32_t number, std::string description, std::string hint);

  int32_t number() const { return number_; }
  const std::string& description() const { return description_; }
  const std::string& hint() const { return hint_; }

 private:
  int32_t number_;
  std::string description_;
  std::string hint_;
};

// Shorthands for the errors raised most often.
[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseInvalidUseOfNull();
[[noreturn]] void RaiseTypeMismatch();

// Turns whatever a command's body threw into a run-time error (number and description).
RuntimeError CurrentErrorAsRuntimeError(std::exception_ptr error);

// The text of an error report: label, number, " Error Desc : ", description, nothing between.
std::string ErrorReportText(const std::string& label, const RuntimeError& error);

// Shows the error report with code 0 (OK, no icon), as every command's trap does; an error's hint
// goes to status panel 2 first, where it stays after the box is closed.
void ShowErrorReport(WindowPort& window, const std::string& label, const RuntimeError& error);

}  // namespace app
