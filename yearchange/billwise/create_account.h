// Creating a missing account in the new year: a copy of the old year's account row and of its
// first account-details row, under the next free account id of the new year.
#pragma once

#include <cstdint>

#include "data/connection.h"

namespace yearchange {

// Copies the old account oldAccId (old year oldYear1/oldYear2) into the new year under the highest
// new-year account id + 1, and returns that id. Columns are copied by position; the first column
// (the account id) gets the new id. Both connections are the caller's and stay open.
//
// The old account row and its first details row are read before anything is written: an account
// without a details row ends with "No current record" (3021) and leaves the new year unchanged.
// An empty new-year account table ends with "Invalid use of Null" (94), a highest id of 32767
// with Overflow (6). No error trap.
int16_t Create_Account_In_New_Year(int16_t oldAccId, int16_t oldYear1, int16_t oldYear2,
                                   data::Connection& oldConnection,
                                   data::Connection& newConnection);

}  // namespace yearchange
