// What the sources of the DB unit share.
#pragma once

#include <algorithm>
#include <vector>

#include "DB.h"

namespace DB {

inline bool IsEditing(TDataSetState State) { return State == dsEdit || State == dsInsert; }

// Runs Proc on a copy of the list, skipping the entries that left it on the way.
template <class T, class P>
void ForEachStill(const std::vector<T*>& List, P Proc) {
  std::vector<T*> copy = List;
  for (T* item : copy)
    if (std::find(List.begin(), List.end(), item) != List.end()) Proc(item);
}

}  // namespace DB
