// Transfer Stock: the closing stock of every old-year item becomes the opening stock of the same
// item (same id, same name) in the new year; stock of 0 or below is written without a lookup.
#pragma once

#include <cstdint>

#include "app/state.h"
#include "app/window_port.h"

namespace yearchange {

// Press of cmdTrsfrStock: the questions, the test for the new-year database, the run and its
// result, under the error trap "Err_Trsfr : Error No : ".
void TransferStock(app::ProgramState& state, app::WindowPort& window);

// The run for the new year pair (newYear1, newYear2); the old pair is one year less. Errors are
// raised to the caller.
void Transfer_Item_Stock(app::ProgramState& state, app::WindowPort& window, int16_t newYear1,
                         int16_t newYear2);

}  // namespace yearchange
