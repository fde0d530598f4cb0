// The whole conversion over one large input (read, tokenize, walk, render, write), and
// its parts, in bytes of input per second: bench_convert --input=FILE [benchmark flags].
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes.h"
#include "Conversion.h"
#include "Convert.h"
#include "NewParse.h"

namespace {

std::string InputName;
std::int64_t InputSize = 0;

// Bytes of input per second, and the same in decimal megabytes, the unit of the targets.
void CountInput(benchmark::State& State) {
  State.SetBytesProcessed(State.iterations() * InputSize);
  State.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(State.iterations() * InputSize) / 1e6, benchmark::Counter::kIsRate);
}

void ConvertToFile(benchmark::State& State) {
  Conversion::TConversionJob job;
  job.Source = InputName;
  job.Dest = InputName + ".bench.HTM";
  for (auto _ : State) Conversion::ConvertFile(job);
  std::remove(job.Dest.c_str());
  CountInput(State);
}

// A page that does not exist yet: the old one is removed outside the timing.
void ConvertToNewFile(benchmark::State& State) {
  Conversion::TConversionJob job;
  job.Source = InputName;
  job.Dest = InputName + ".bench.HTM";
  for (auto _ : State) {
    State.PauseTiming();
    std::remove(job.Dest.c_str());
    State.ResumeTiming();
    Conversion::ConvertFile(job);
  }
  std::remove(job.Dest.c_str());
  CountInput(State);
}

// The same without the cost of the file system: the page goes to /dev/null.
void ConvertToNull(benchmark::State& State) {
  Conversion::TConversionJob job;
  job.Source = InputName;
  Classes::TFileStream null("/dev/null", Classes::fmOpenWrite);
  for (auto _ : State) Conversion::ConvertToStream(job, null);
  CountInput(State);
}

// The least that reading the input costs: 4 KiB reads, each searched for its line feeds.
// The conversions are measured against it as a ratio, which the machine's speed cancels from.
void ReadLoop(benchmark::State& State) {
  std::vector<char> block(4096);
  for (auto _ : State) {
    int handle = ::open(InputName.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t lines = 0;
    for (ssize_t got; (got = ::read(handle, block.data(), block.size())) > 0;)
      for (const char *p = block.data(), *end = p + got; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
           ++p)
        ++lines;
    ::close(handle);
    benchmark::DoNotOptimize(lines);
  }
  CountInput(State);
}

void Tokenize(benchmark::State& State) {
  for (auto _ : State) {
    Conversion::TSourceInput input(InputName);
    NewParse::TNewParser parser(input.Stream());
    std::int64_t tokens = 0;
    while (parser.ReadNextToken() != NewParse::tokEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  CountInput(State);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--input=", 8) == 0) InputName = argv[i] + 8;
  if (InputName.empty()) {
    std::fprintf(stderr, "usage: bench_convert --input=FILE [benchmark flags]\n");
    return 2;
  }
  Classes::TFileStream input(InputName, Classes::fmOpenRead);
  InputSize = input.Size();

  benchmark::RegisterBenchmark("ConvertToFile", ConvertToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("ConvertToNewFile", ConvertToNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("ConvertToNull", ConvertToNull)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("ReadLoop", ReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Tokenize", Tokenize)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
