// Helpers of the database tests: running a task to its end on the event
// loop, a key store that counts its calls, and reading files byte for byte.
#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/store/key_store.h"
#include "support/event_loop.h"

namespace zenfa::test {

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!spinUntil([&] { return done; }, std::chrono::seconds(60))) throw std::runtime_error("task did not end");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    awaitTask(wrapped(std::move(task)));
}

// A memory key store that counts reads and writes.
class CountingKeyStore final : public KeyStore {
public:
    std::optional<std::string> read(const std::string& key) override {
        ++reads;
        return store.read(key);
    }
    void write(const std::string& key, const std::string& value) override {
        ++writes;
        store.write(key, value);
    }
    void remove(const std::string& key) override { store.remove(key); }
    std::vector<std::string> keys() override { return store.keys(); }

    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    MemoryKeyStore store;
};

// Installs a key store for the lifetime of a test.
class ScopedKeyStore {
public:
    ScopedKeyStore() : store(std::make_shared<CountingKeyStore>()) { previous_ = installKeyStore(store); }
    ~ScopedKeyStore() { installKeyStore(previous_); }
    std::shared_ptr<CountingKeyStore> store;

private:
    std::shared_ptr<KeyStore> previous_;
};

// Tests read the files they check directly, outside the program's file layer.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace zenfa::test
