// The sizes the benchmarks compare: a small table and a large one. VERR_BENCH_ROWS gives the
// large one's rows (10^6 when unset), so that the scripts' short runs in CI take seconds.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace BenchSizes {

constexpr std::int64_t SmallRows = 1000;

inline std::int64_t LargeRows() {
  const char* rows = std::getenv("VERR_BENCH_ROWS");
  std::int64_t value = rows ? std::atoll(rows) : 0;
  return value > SmallRows ? value : 1000000;
}

}  // namespace BenchSizes
