// What the sources of unit Classes share beyond its header.
#pragma once

#include <unordered_set>

#include "Classes.h"

namespace Classes {

// Every component between its construction and its destruction, so that a module whose
// classes still have instances is not unloaded.
std::unordered_set<TComponent*>& LiveComponents();

}  // namespace Classes
