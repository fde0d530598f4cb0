// Random walks through a dataset of one integer column "ID", checked step by step against a
// plain list: the current record, and what two links of different sizes see of the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DB.h"

namespace RandomWalk {

struct TOptions {
  bool Editable = true;
  bool InsertInPlace = true;  // false: a new record takes its place by key, at the end here
  std::function<std::int64_t()> NewRecordId;
};

// Model holds the IDs in the dataset's order; the dataset is open at its first record.
inline void Walk(DB::TDataSet& Data, DB::TDataSource& Source, std::vector<std::int64_t> Model, unsigned Seed,
                 const TOptions& Options) {
  struct TLink : DB::TDataLink {};
  std::mt19937 random(Seed);
  TLink small, large;
  small.SetBufferCount(1 + static_cast<int>(random() % 4));
  large.SetBufferCount(1 + static_cast<int>(random() % 8));
  small.SetDataSource(&Source);
  large.SetDataSource(&Source);
  int current = 0;
  std::string steps;
  auto last = [&] { return std::max(0, static_cast<int>(Model.size()) - 1); };
  for (int step = 0; step < 60; ++step) {
    int op = static_cast<int>(random() % 11);
    if (!Options.Editable && op >= 5 && op != 8 && op != 9) continue;
    steps += std::to_string(op) + " ";
    SCOPED_TRACE("operations " + steps);
    DB::TField* id = Data.FieldByName("ID");
    switch (op) {
      case 0: Data.Next(); current = std::min(current + 1, last()); break;
      case 1: Data.Prior(); current = std::max(current - 1, 0); break;
      case 2: {
        int k = static_cast<int>(random() % 9) - 4;
        Data.MoveBy(k);
        current = std::clamp(current + k, 0, last());
        break;
      }
      case 3: Data.First(); current = 0; break;
      case 4: Data.Last(); current = last(); break;
      case 5:
      case 6: {
        std::int64_t newId = Options.NewRecordId();
        op == 5 ? Data.Insert() : Data.Append();
        id->SetAsLargeInt(newId);
        Data.Post();
        if (op == 5 && Options.InsertInPlace) {
          Model.insert(Model.begin() + current, newId);
        } else {
          Model.push_back(newId);
          current = last();
        }
        break;
      }
      case 7:
        if (Model.empty()) break;
        Data.Delete();
        Model.erase(Model.begin() + current);
        current = std::min(current, last());
        break;
      case 8: small.SetBufferCount(1 + static_cast<int>(random() % 5)); break;
      case 9: large.SetBufferCount(1 + static_cast<int>(random() % 9)); break;
      case 10: Data.Insert(); Data.Cancel(); break;
    }
    std::int64_t want = Model.empty() ? -1 : Model[static_cast<std::size_t>(current)];
    ASSERT_EQ(id->IsNull() ? -1 : id->AsLargeInt(), want);
    for (TLink* link : {&small, &large}) {
      ASSERT_EQ(link->RecordCount(), std::min<int>(link->BufferCount(), static_cast<int>(Model.size())));
      int saved = link->ActiveRecord();
      std::vector<std::int64_t> seen;
      for (int row = 0; row < link->RecordCount(); ++row) {
        link->SetActiveRecord(row);
        seen.push_back(id->AsLargeInt());
      }
      link->SetActiveRecord(saved);
      if (Model.empty()) continue;
      // The link sees consecutive records with the current one among them.
      auto start = std::find(Model.begin(), Model.end(), seen.at(0));
      ASSERT_TRUE(Model.end() - start >= static_cast<std::ptrdiff_t>(seen.size()));
      ASSERT_TRUE(std::equal(seen.begin(), seen.end(), start));
      ASSERT_EQ(seen.at(static_cast<std::size_t>(saved)), want);
    }
  }
}

}  // namespace RandomWalk
