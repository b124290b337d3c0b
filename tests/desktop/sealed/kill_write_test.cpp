// Sealed files written by a process that is killed with SIGKILL at random
// moments. A whole-file replace leaves the old or the new file, never a mix;
// a file written in place either reads whole, at least as long as its last
// flush, or says it is damaged. Nothing ever reads silently short.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "desktop/sealed/sealed_file.h"

namespace zenfa {
namespace {

namespace fsys = std::filesystem;

// The bytes of generation `gen`: their length follows from the generation
// (crossing chunk edges), their first bytes name it, the rest is its pattern.
Bytes generation(std::uint32_t gen) {
    const std::size_t size = 8 + (static_cast<std::size_t>(gen) * 48'271u) % (3 * kSealedChunkPlain);
    Bytes out(size);
    std::mt19937 rng(gen);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(gen >> (8 * i));
    return out;
}

std::uint32_t generationOf(const Bytes& bytes) {
    std::uint32_t gen = 0;
    for (int i = 0; i < 4 && i < static_cast<int>(bytes.size()); ++i) gen |= std::uint32_t{bytes[i]} << (8 * i);
    return gen;
}

// The stream a file written in place carries: byte i of it is a function of i.
std::uint8_t streamByte(std::int64_t i) { return static_cast<std::uint8_t>((i * 131 + (i >> 9)) & 0xff); }

class SealedKill : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fsys::temp_directory_path() / ("sealed_kill_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fsys::remove_all(dir_);
        fsys::create_directories(dir_);
        key_ = sealed_format::randomBytes(32);
        (void)EngineChunkCrypto::shared();  // loaded before the fork
    }
    void TearDown() override { fsys::remove_all(dir_); }

    std::string path() const { return (dir_ / "file").string(); }

    // Runs `work` in a child that reports numbers on a pipe, kills it once
    // `reports` of them came, and answers the last one it reported.
    std::int64_t killAfter(int reports, const std::function<void(const std::function<void(std::int64_t)>&)>& work) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) ADD_FAILURE() << "no pipe";
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            FILE* out = fdopen(pipeEnds[1], "w");
            work([out](std::int64_t n) {
                std::fprintf(out, "%lld\n", static_cast<long long>(n));
                std::fflush(out);
            });
            _exit(0);
        }
        close(pipeEnds[1]);
        FILE* in = fdopen(pipeEnds[0], "r");
        long long last = -1;
        for (int i = 0; i < reports; ++i)
            if (std::fscanf(in, "%lld", &last) != 1) break;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // What the child reported before it died is the true last word.
        for (long long n; std::fscanf(in, "%lld", &n) == 1;) last = n;
        std::fclose(in);
        return last;
    }

    fsys::path dir_;
    Bytes key_;
};

TEST_F(SealedKill, AReplaceLeavesTheOldOrTheNewFile) {
    std::mt19937 rng(::testing::UnitTest::GetInstance()->random_seed());
    std::uint32_t base = 1;
    for (int round = 0; round < 12; ++round) {
        const int reports = 1 + static_cast<int>(rng() % 6);
        const std::int64_t done = killAfter(reports, [&](const auto& report) {
            for (std::uint32_t gen = base;; ++gen) {
                writeSealedFile(path(), key_, EngineChunkCrypto::shared(), generation(gen));
                report(gen);
            }
        });
        ASSERT_GE(done, base) << "round " << round;
        Bytes read;
        ASSERT_NO_THROW(read = readSealedFile(path(), key_, EngineChunkCrypto::shared())) << "round " << round;
        const std::uint32_t gen = generationOf(read);
        // The last reported generation, or the one after it that was renamed before the kill.
        EXPECT_TRUE(gen == done || gen == done + 1) << "round " << round << ": " << gen << " after " << done;
        EXPECT_EQ(read, generation(gen)) << "round " << round;
        base = static_cast<std::uint32_t>(done) + 2;
    }
}

TEST_F(SealedKill, AFileWrittenInPlaceReadsWholeOrSaysItIsDamaged) {
    std::mt19937 rng(::testing::UnitTest::GetInstance()->random_seed() + 1);
    int damaged = 0;
    for (int round = 0; round < 12; ++round) {
        fsys::remove(path());
        const int reports = 1 + static_cast<int>(rng() % 8);
        const std::int64_t flushed = killAfter(reports, [&](const auto& report) {
            auto file = SealedRandomAccessFile::over(std::make_unique<PlainStore>(path(), PlainStore::Mode::ReadWrite),
                                                     path(), key_, EngineChunkCrypto::shared(), true, true);
            std::mt19937 sizes(static_cast<unsigned>(round));
            std::int64_t at = 0;
            for (;;) {
                Bytes run(1 + sizes() % 20'000);
                for (std::size_t i = 0; i < run.size(); ++i) run[i] = streamByte(at + static_cast<std::int64_t>(i));
                file->writeFromSync(run);
                at += static_cast<std::int64_t>(run.size());
                file->flushSync();
                report(at);
            }
        });
        ASSERT_GT(flushed, 0) << "round " << round;
        try {
            const Bytes read = readSealedFile(path(), key_, EngineChunkCrypto::shared());
            EXPECT_GE(static_cast<std::int64_t>(read.size()), flushed) << "round " << round << ": read short";
            for (std::size_t i = 0; i < read.size(); ++i)
                if (read[i] != streamByte(static_cast<std::int64_t>(i))) {
                    ADD_FAILURE() << "round " << round << ": byte " << i << " differs";
                    break;
                }
        } catch (const SealedDamaged&) {
            ++damaged;  // said, not silent
        }
    }
    RecordProperty("damaged_rounds", damaged);
}

}  // namespace
}  // namespace zenfa
