// Timing of the three ML-KEM-1024 operations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mlkem/ml_kem.h"

namespace {

using namespace zs::mlkem;
using Bytes = std::vector<std::uint8_t>;

void requireOk(Status status) {
    if (status != Status::Ok) std::abort();
}

struct Fixture {
    Bytes publicKey = Bytes(kPublicKeyBytes), secretKey = Bytes(kSecretKeyBytes);
    Bytes cipherText = Bytes(kCiphertextBytes), secret = Bytes(kSharedSecretBytes);
    Fixture() {
        requireOk(keyGen(publicKey, secretKey));
        requireOk(encaps(publicKey, cipherText, secret));
    }
};

void KeyGen(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        requireOk(keyGen(f.publicKey, f.secretKey));
        benchmark::DoNotOptimize(f.publicKey.data());
    }
}
BENCHMARK(KeyGen);

void Encaps(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        requireOk(encaps(f.publicKey, f.cipherText, f.secret));
        benchmark::DoNotOptimize(f.secret.data());
    }
}
BENCHMARK(Encaps);

void Decaps(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        requireOk(decaps(f.secretKey, f.cipherText, f.secret));
        benchmark::DoNotOptimize(f.secret.data());
    }
}
BENCHMARK(Decaps);

}  // namespace

BENCHMARK_MAIN();
