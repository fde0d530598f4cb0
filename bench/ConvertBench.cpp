// The whole conversion over one large input (read, tokenize, walk, render, write), and
// its parts, in bytes of input per second: bench_convert --input=FILE [benchmark flags].
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Classes.h"
#include "Conversion.h"
#include "Convert.h"
#include "NewParse.h"

namespace {

std::string InputName;
std::int64_t InputSize = 0;

void ConvertToFile(benchmark::State& State) {
  Conversion::TConversionJob job;
  job.Source = InputName;
  job.Dest = InputName + ".bench.HTM";
  for (auto _ : State) Conversion::ConvertFile(job);
  std::remove(job.Dest.c_str());
  State.SetBytesProcessed(State.iterations() * InputSize);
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
  State.SetBytesProcessed(State.iterations() * InputSize);
}

// The same without the cost of the file system: the page goes to /dev/null.
void ConvertToNull(benchmark::State& State) {
  Conversion::TConversionJob job;
  job.Source = InputName;
  Classes::TFileStream null("/dev/null", Classes::fmOpenWrite);
  for (auto _ : State) Conversion::ConvertToStream(job, null);
  State.SetBytesProcessed(State.iterations() * InputSize);
}

void Tokenize(benchmark::State& State) {
  for (auto _ : State) {
    Classes::TFileStream input(InputName, Classes::fmOpenRead);
    NewParse::TNewParser parser(input);
    std::int64_t tokens = 0;
    while (parser.ReadNextToken() != NewParse::tokEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  State.SetBytesProcessed(State.iterations() * InputSize);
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
  benchmark::RegisterBenchmark("Tokenize", Tokenize)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
