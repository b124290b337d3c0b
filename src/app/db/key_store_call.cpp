// Key-store calls on workers with the slow mark and the 45 s limit.
#include "app/db/key_store_call.h"

#include "app/db/db_errors.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

namespace {

int slowCalls = 0;

// The answer of one call: none when the store did not answer in time.
template <typename F>
QCoro::Task<std::optional<std::optional<std::string>>> call(F work) {
    Clock& clock = Clock::current();
    bool ended = false;
    bool markedSlow = false;
    auto slowTimer = clock.schedule(Millis(30'000), [&] {
        if (!ended) {
            markedSlow = true;
            ++slowCalls;
        }
    });
    std::optional<std::optional<std::string>> answer;
    // Tasks are made before they are awaited: g++ 12 may destroy the
    // temporaries of a co_await expression twice.
    auto job = [work = std::move(work)]() mutable -> std::optional<std::optional<std::string>> { return work(); };
    auto pending = runOnWorker(std::move(job), Millis(45'000), std::optional<std::optional<std::string>>{}, clock);
    try {
        answer = co_await std::move(pending);
    } catch (...) {
        ended = true;
        clock.cancel(slowTimer);
        if (markedSlow) --slowCalls;
        throw;
    }
    ended = true;
    clock.cancel(slowTimer);
    if (markedSlow) --slowCalls;
    co_return answer;
}

}  // namespace

bool keyStoreSlow() { return slowCalls > 0; }

QCoro::Task<std::optional<std::string>> keyStoreRead(std::string entry) {
    auto work = [entry] { return keyStore().read(entry); };
    auto pending = call(std::move(work));
    auto answer = co_await std::move(pending);
    if (!answer) throw KeyStoreStuck();
    co_return std::move(*answer);
}

QCoro::Task<void> keyStoreWrite(std::string entry, std::string value) {
    auto work = [entry, value]() mutable -> std::optional<std::string> {
        keyStore().write(entry, value);
        wipe(value);
        return std::string();
    };
    auto pending = call(std::move(work));
    auto answer = co_await std::move(pending);
    wipe(value);
    if (!answer) throw KeyStoreStuck();
}

}  // namespace zenfa
