// How the transfers compare an account's or item's name between the two years.
#pragma once

#include "data/value.h"

namespace yearchange {

// Names match only when both are there and equal character for character, letter case
// included; a Null name on either side matches nothing.
inline bool SameName(const data::Value& oldName, const data::Value& newName) {
  return !oldName.IsNull() && !newName.IsNull() && oldName.ToText() == newName.ToText();
}

}  // namespace yearchange
