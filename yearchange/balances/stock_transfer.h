// Transfer Stock: the closing stock of every old-year item becomes the opening stock of the same
// item (same id, same name) in the new year; stock of 0 or below is written without a lookup.
#pragma once

#include "app/command_outcome.h"
#include "app/state.h"
#include "app/window_port.h"
#include "yearchange/common/company_years.h"

namespace yearchange {

// Press of cmdTrsfrStock: the questions, the test for the new-year database, the run and its
// result, under the error trap "Err_Trsfr : Error No : ".
app::Outcome TransferStock(app::ProgramState& state, app::WindowPort& window);

// The run from the company's old year into its new year. Errors are raised to the caller.
void Transfer_Item_Stock(const CompanyYears& company, app::WindowPort& window);

}  // namespace yearchange
