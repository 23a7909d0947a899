#include "app/errors.h"

#include <new>

#include "app/window_port.h"

namespace app {

RuntimeError::RuntimeError(int32_t number, std::string description)
    : RuntimeError(number, std::move(description), std::string()) {}

RuntimeError::RuntimeError(int32_t number, std::string description, std::string hint)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      hint_(std::move(hint)) {}

void RaiseOverflow() {
  throw RuntimeError(err::kOverflow, "Overflow");
}

void RaiseInvalidUseOfNull() {
  throw RuntimeError(err::kInvalidUseOfNull, "Invalid use of Null");
}

void RaiseTypeMismatch() {
  throw RuntimeError(err::kTypeMismatch, "Type mismatch");
}

RuntimeError CurrentErrorAsRuntimeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const RuntimeError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return RuntimeError(7, "Out of memory");
  } catch (const std::exception& e) {
    return RuntimeError(err::kInternal, std::string("Internal error: ") + e.what());
  } catch (...) {
    return RuntimeError(err::kInternal, "Internal error");
  }
}

std::string ErrorReportText(const std::string& label, const RuntimeError& error) {
  return label + std::to_string(error.number()) + " Error Desc : " + error.description();
}

void ShowErrorReport(WindowPort& window, const std::string& label, const RuntimeError& error) {
  if (!error.hint().empty()) window.SetStatusPanel(2, error.hint());
  window.MsgBox(ErrorReportText(label, error), vbOKOnly);
}

}  // namespace app
