// Session set-up, and encrypting and reading a 1 KiB message, through the
// library's calls as the program makes them.
#include <benchmark/benchmark.h>

#include "zs_client.h"

namespace zstest {
namespace {

const Bytes kKiB(1024, 0x61);

struct Established {
  Party alice = Party::make(1, 1);
  Party bob = Party::make(2, 10);
  Established() {
    alice.record = call("session_from_bundle", {alice.identity, 1u, Absent{}, bob.bundle(), U64{1}, Absent{}}).at(0);
    Reply first = seal(alice, text("open"));
    open(bob, 3, first.at(1));
    Reply answer = seal(bob, text("answer"));
    open(alice, 2, answer.at(1));
  }
};

void SessionFromBundle(benchmark::State& state) {
  Party alice = Party::make(1, 1), bob = Party::make(2, 10);
  Bytes bundle = bob.bundle();
  for (auto _ : state) {
    Reply r = call("session_from_bundle", {alice.identity, 1u, Absent{}, bundle, U64{1}, Absent{}});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(SessionFromBundle)->Unit(benchmark::kMicrosecond);

void OpenFirstMessage(benchmark::State& state) {
  Party alice = Party::make(1, 1), bob = Party::make(2, 10);
  alice.record = call("session_from_bundle", {alice.identity, 1u, Absent{}, bob.bundle(), U64{1}, Absent{}}).at(0);
  Bytes opener = seal(alice, kKiB).at(1);
  for (auto _ : state) {
    Reply r = call("decrypt_prekey", {bob.identity, 2u, Absent{}, opener, bob.oneTimeRecord,
                                      bob.signedRecord, bob.kyberRecord, Absent{}});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(OpenFirstMessage)->Unit(benchmark::kMicrosecond);

void Encrypt1KiB(benchmark::State& state) {
  Established s;
  for (auto _ : state) {
    Reply r = seal(s.alice, kKiB);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 1024);
}
BENCHMARK(Encrypt1KiB)->Unit(benchmark::kMicrosecond);

void Decrypt1KiB(benchmark::State& state) {
  Established s;
  for (auto _ : state) {
    state.PauseTiming();
    Reply sealed = seal(s.alice, kKiB);
    state.ResumeTiming();
    Reply r = open(s.bob, 2, sealed.at(1));
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 1024);
}
BENCHMARK(Decrypt1KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zstest

BENCHMARK_MAIN();
