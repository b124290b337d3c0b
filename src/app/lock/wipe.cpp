// The wipe in its fixed order, the shredding behind it and the start-up
// sweep of what it left.
#include "app/lock/wipe.h"

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include "app/db/rows/row_text.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/app_folders.h"
#include "app/lock/shredding.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "core/fs/file_system.h"
#include "core/runtime/channels.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"

namespace zenfa {

namespace {

bool begun = false;
std::set<std::string> moving;
int shreddingRuns = 0;

void note(std::string_view notDone, std::exception_ptr error) { trace(failureNote("wipe", notDone, error)); }

std::function<void(std::exception_ptr)> noting(std::string notDone) {
    return [notDone = std::move(notDone)](std::exception_ptr e) { note(notDone, e); };
}

bool sealedName(const std::string& name) {
    static const std::regex sealed(R"(\.db(-wal|-shm|-journal)?$)");
    return name == "tor" || std::regex_search(name, sealed);
}

std::string lastPart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string freshName() {
    if (sodium_init() < 0) throw std::runtime_error("no secure random source");
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (unsigned char b : bytes) {
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

Files plainFiles() { return Files(std::make_shared<PlainFileSystem>()); }

// Removes the folder when it is empty; any failure is ignored.
void dropIfEmpty(const std::string& folder) {
    try {
        PlainFileSystem().remove(folder);
    } catch (...) {
    }
}

// A platform call on "vesk/platform": the answer as a bool, none counts as false.
bool platform(const std::string& method, const Json& arguments = {}) {
    Json answer = ChannelRegistry::instance().invoke("vesk/platform", method, arguments);
    return answer.is_boolean() && answer.get<bool>();
}

void platformStep(const std::string& method, std::string_view notDone) {
    try {
        platform(method);
    } catch (...) {
        note(notDone, std::current_exception());
    }
}

QCoro::Task<void> shredOneHeld(std::string path) {
    auto& hook = wipeHooks().shred;
    auto shredding = hook ? hook(path) : shredHeld(path);
    co_await std::move(shredding);
}

// Shreds the moved entries behind the wipe; each leaves `moving` when done,
// and the held folder goes once it is empty.
void shredBehind(std::vector<std::string> paths, std::string held) {
    ++shreddingRuns;
    auto run = [](std::vector<std::string> paths, std::string held) -> QCoro::Task<void> {
        std::vector<std::shared_ptr<bool>> ends;
        for (const std::string& path : paths) {
            auto ended = std::make_shared<bool>(false);
            ends.push_back(ended);
            auto one = [](std::string path, std::shared_ptr<bool> ended) -> QCoro::Task<void> {
                try {
                    auto shredding = shredOneHeld(path);
                    co_await std::move(shredding);
                } catch (...) {
                    note("not shredded", std::current_exception());
                }
                moving.erase(path);
                *ended = true;
            };
            runDetached(one(path, ended));
        }
        for (const auto& ended : ends)
            while (!*ended) co_await sleepFor(Millis(20));
        // The run counts as shredding until the held folder is dropped too,
        // so that nobody sees it end while its last step is still underway.
        try {
            auto dropping = workOnWorker([held] { dropIfEmpty(held); });
            co_await std::move(dropping);
        } catch (...) {
            note("held folder not dropped", std::current_exception());
        }
        if (shreddingRuns > 0) --shreddingRuns;
    };
    runDetached(run(std::move(paths), std::move(held)), [](std::exception_ptr) {});
}

struct ErasePlan {
    std::vector<std::string> moved;
    std::vector<std::string> inPlace;
};

// Moves or deletes the direct entries of the program's folders.
ErasePlan sortEntries(const std::set<std::string>& keep, const AppFolders& folders, const std::string& held) {
    ErasePlan plan;
    Files fs = plainFiles();
    for (const std::string* folder : {&folders.documents, &folders.support, &folders.temp}) {
        if (folder->empty() || fs.entry(*folder).kind != FileEntry::Kind::Folder) continue;
        for (const std::string& name : fs.list(*folder)) {
            if (folder == &folders.documents && keep.count(name)) continue;
            const std::string path = joinPath(*folder, name);
            const FileEntry entry = fs.entry(path);
            if (sealedName(name) || entry.kind == FileEntry::Kind::Link) {
                try {
                    if (entry.kind == FileEntry::Kind::Folder) fs.removeTree(path);
                    else fs.remove(path);
                } catch (const std::exception& e) {
                    trace(failureNote("wipe", "an entry stayed", e));
                }
                continue;
            }
            const std::string target = joinPath(held, freshName());
            try {
                fs.makeFolders(held);
                fs.rename(path, target);
                plan.moved.push_back(target);
            } catch (const std::exception& e) {
                trace(failureNote("wipe", "an entry not moved", e));
                plan.inPlace.push_back(path);
            }
        }
    }
    return plan;
}

// Deletes every entry of a store, on a worker, for at most 45 s.
QCoro::Task<void> clearStore(std::shared_ptr<KeyStore> store, std::string notDone) {
    try {
        auto clearing = runOnWorker(
            [store] {
                for (const std::string& key : store->keys()) store->remove(key);
                return true;
            },
            Millis(45'000), false);
        if (!co_await std::move(clearing)) throw std::runtime_error("the store did not answer");
    } catch (...) {
        note(notDone, std::current_exception());
    }
}

QCoro::Task<void> erase(std::set<std::string> keep) {
    platformStep("bioDisable", "finger key left");
    auto secrets = clearStore(sharedKeyStore(), "secrets left");
    co_await std::move(secrets);
    auto prefs = clearStore(preferencesStore(), "prefs left");
    co_await std::move(prefs);
    try {
        const AppFolders folders = appFolders();
        const std::string held = wipeHeldFolder();
        // The start-up sweep does nothing once a wipe has begun, so the
        // moved entries join `moving` (kept on this thread) after the moves.
        auto sorting = runOnWorker([keep, folders, held] { return sortEntries(keep, folders, held); });
        ErasePlan plan = co_await std::move(sorting);
        moving.insert(plan.moved.begin(), plan.moved.end());
        shredBehind(plan.moved, held);
        if (!plan.inPlace.empty()) {
            std::vector<std::shared_ptr<bool>> ends;
            for (const std::string& path : plan.inPlace) {
                auto ended = std::make_shared<bool>(false);
                ends.push_back(ended);
                auto one = [](std::string path, std::shared_ptr<bool> ended) -> QCoro::Task<void> {
                    auto shredding = shredOneHeld(path);
                    co_await std::move(shredding);
                    *ended = true;
                };
                runDetached(one(path, ended), noting("not shredded"));
            }
            auto all = [](std::vector<std::shared_ptr<bool>> ends) -> QCoro::Task<void> {
                for (const auto& ended : ends)
                    while (!*ended) co_await sleepFor(Millis(20));
            };
            auto waiting = awaitWithin(all(ends), Millis(2'000));
            co_await std::move(waiting);
            auto removing = workOnWorker([paths = plan.inPlace] {
                Files fs = plainFiles();
                for (const std::string& path : paths) {
                    try {
                        fs.removeTree(path);
                    } catch (const std::exception& e) {
                        trace(failureNote("wipe", "an entry stayed", e));
                    }
                }
            });
            co_await std::move(removing);
        }
    } catch (const std::exception& e) {
        trace(std::string("wipe error: ") + e.what());
    }
}

// Fills the gaps of the hooks with the program's own defaults.
WipeHooks withDefaults(WipeHooks hooks) {
    if (!hooks.engineHold)
        hooks.engineHold = []() -> QCoro::Task<void> {
            auto holding = VeskEngine::instance().ffiOnIsolate("VeskWipeHold", {}, Millis(3'000), "wipe hold");
            co_await std::move(holding);
        };
    if (!hooks.releaseHandle)
        hooks.releaseHandle = [](std::string handle) -> QCoro::Task<void> {
            auto releasing = VeskEngine::instance().handleRelease(std::move(handle));
            co_await std::move(releasing);
        };
    if (!hooks.exit) hooks.exit = [](int code) { std::exit(code); };
    return hooks;
}

}  // namespace

bool wipeBegun() { return begun; }
bool wipeShredding() { return !moving.empty() || shreddingRuns > 0; }
void resetWipeForTests() {
    begun = false;
    moving.clear();
}


WipeHooks& wipeHooks() {
    static WipeHooks hooks;
    return hooks;
}

std::string wipeHeldFolder() {
    const std::string documents = appFolders().documents;
    return joinPath(std::filesystem::path(documents).parent_path().string(), "wipe_held");
}

QCoro::Task<void> wipeVesk(WipeOptions options) {
    const WipeHooks hooks = withDefaults(wipeHooks());
    // 1, 2: the share targets go; the handle is released only from a world that is not quiet.
    if (hooks.clearShareTargets) hooks.clearShareTargets();
    const VeskContainer* live = hooks.liveContainer ? hooks.liveContainer() : nullptr;
    const bool release = options.releaseHandle && live && !live->quiet();
    const std::string handleKey = live ? live->key("my_handle") : std::string("my_handle");
    begun = true;
    if (hooks.began) hooks.began();
    std::optional<std::string> handle;
    auto readHandle = [&]() -> QCoro::Task<void> {
        try {
            auto reading = runOnWorker([store = sharedKeyStore(), handleKey] { return store->read(handleKey); },
                                       Millis(45'000), std::optional<std::string>{});
            handle = co_await std::move(reading);
        } catch (...) {
            note("handle not read", std::current_exception());
        }
    };
    // On the computer the key store lives in the vault: read before it goes.
    if (release && computerBuild()) co_await readHandle();
    platformStep("pinKeyDrop", "pin key left");
    if (hooks.vault) {
        try {
            auto closing = hooks.vault();
            co_await std::move(closing);
        } catch (...) {
            note("vault not closed", std::current_exception());
        }
    }
    if (hooks.forget) hooks.forget();
    if (hooks.forgetDrafts) hooks.forgetDrafts();
    try {
        if (hooks.stopRepoint) hooks.stopRepoint();
    } catch (...) {
        note("repoint not stopped", std::current_exception());
    }
    co_await sleepFor(Millis(120));
    if (hooks.databases) {
        try {
            auto closing = hooks.databases();
            co_await std::move(closing);
        } catch (...) {
            note("databases not closed", std::current_exception());
        }
    }
    if (release && !computerBuild()) co_await readHandle();

    // The release runs beside the erase; it is given until 4 s from now.
    Clock& clock = Clock::current();
    const std::int64_t releaseFrom = clock.steadyMs();
    auto released = std::make_shared<bool>(true);
    if (handle && !handle->empty()) {
        *released = false;
        auto releasing = [](std::function<QCoro::Task<void>(std::string)> fn, std::string handle,
                            std::shared_ptr<bool> done) -> QCoro::Task<void> {
            try {
                auto call = fn(std::move(handle));
                co_await std::move(call);
            } catch (...) {
                note("handle not released", std::current_exception());
            }
            *done = true;
        };
        runDetached(releasing(hooks.releaseHandle, *handle, released));
    }

    std::set<std::string> keepTor;
    keepTor.insert("tor");
    auto firstPass = erase(std::move(keepTor));
    co_await std::move(firstPass);
    if (hooks.clearClipboard) hooks.clearClipboard();
    if (options.afterErase) {
        try {
            auto work = options.afterErase();
            auto waiting = awaitWithin(std::move(work), Millis(8'000), noting("the last word not sent"));
            co_await std::move(waiting);
        } catch (...) {
            note("the last word not sent", std::current_exception());
        }
    }
    const std::int64_t stopwatch = clock.steadyMs();
    while (!*released && clock.steadyMs() - releaseFrom < 4'000) co_await sleepFor(Millis(20));
    try {
        auto holding = awaitWithin(hooks.engineHold(), Millis(3'000), noting("engine not held"));
        co_await std::move(holding);
    } catch (...) {
        note("engine not held", std::current_exception());
    }
    auto secondPass = erase(std::set<std::string>());
    co_await std::move(secondPass);
    while (wipeShredding() && clock.steadyMs() - stopwatch < 2'000) co_await sleepFor(Millis(20));
    if (!options.stay) co_await wipeFinish(options.thenLink);
}

QCoro::Task<void> wipeFinish(bool link) {
    bool answer = false;
    try {
        // An in-process answer comes at once; a platform that finishes the
        // wipe ends the process before it answers.
        answer = link ? platform("wipe", Json{{"link", true}}) : platform("wipe");
    } catch (const std::exception& e) {
        trace(std::string("wipe native: ") + e.what());
    }
    trace(std::string("wipe: native refused (") + (answer ? "true" : "false") + "), exiting");
    co_await sleepFor(Millis(600));
    const WipeHooks hooks = withDefaults(wipeHooks());
    hooks.exit(0);
}

QCoro::Task<void> shredHeld(std::string path) {
    auto work = [path] {
        Files fs = plainFiles();
        auto shredOrUnlink = [&fs](const std::string& file) {
            if (sealedName(lastPart(file))) {
                try {
                    fs.remove(file);
                } catch (const std::exception& e) {
                    trace(failureNote("wipe", "not unlinked", e));
                }
            } else {
                shredFileWith(fs, file);
            }
        };
        const FileEntry entry = fs.entry(path);
        if (entry.kind == FileEntry::Kind::None) return;
        if (entry.kind != FileEntry::Kind::Folder) {
            shredOrUnlink(path);
            return;
        }
        std::vector<std::string> found;
        std::function<void(const std::string&)> walk = [&](const std::string& folder) {
            for (const std::string& name : fs.list(folder)) {
                const std::string inside = joinPath(folder, name);
                const FileEntry e = fs.entry(inside);
                if (e.kind == FileEntry::Kind::Folder) walk(inside);
                else if (e.kind == FileEntry::Kind::File) found.push_back(inside);
            }
        };
        walk(path);
        for (const std::string& file : found) shredOrUnlink(file);
        fs.removeTree(path);
    };
    auto pending = workOnWorker(std::move(work));
    co_await std::move(pending);
}

QCoro::Task<void> sweepWipeLeftovers() {
    if (begun) co_return;
    const std::string held = wipeHeldFolder();
    try {
        auto listing = runOnWorker([held] {
            Files fs = plainFiles();
            std::vector<std::string> paths;
            if (fs.entry(held).kind != FileEntry::Kind::Folder) return paths;
            for (const std::string& name : fs.list(held)) paths.push_back(joinPath(held, name));
            return paths;
        });
        const std::vector<std::string> paths = co_await std::move(listing);
        for (const std::string& path : paths) {
            if (moving.count(path)) continue;
            auto shredding = shredHeld(path);
            co_await std::move(shredding);
        }
        auto dropping = workOnWorker([held] { dropIfEmpty(held); });
        co_await std::move(dropping);
    } catch (...) {
        note("leftovers stayed", std::current_exception());
    }
}

bool isWipeWord(const std::optional<std::string>& typed, const std::string& word) {
    if (!typed) return false;
    auto bare = [](const std::string& text) {
        std::string folded = foldForSearch(text);
        const auto first = folded.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::string();
        folded = folded.substr(first, folded.find_last_not_of(" \t\r\n") - first + 1);
        // Devanagari letters with nukta become their base letters, the
        // candrabindu the anusvara, and the nukta sign goes (U+0900 to U+097F
        // are the three bytes E0 A4/A5 xx).
        std::string out;
        for (std::size_t i = 0; i < folded.size(); ++i) {
            const auto b0 = static_cast<unsigned char>(folded[i]);
            if (b0 != 0xE0 || i + 2 >= folded.size()) {
                out += folded[i];
                continue;
            }
            const auto b1 = static_cast<unsigned char>(folded[i + 1]);
            const auto b2 = static_cast<unsigned char>(folded[i + 2]);
            static const unsigned char bases[] = {0x95, 0x96, 0x97, 0x9C, 0xA1, 0xA2, 0xAB, 0xAF};
            if (b1 == 0xA5 && b2 >= 0x98 && b2 <= 0x9F) {
                out += "\xE0\xA4";
                out += static_cast<char>(bases[b2 - 0x98]);
            } else if (b1 == 0xA4 && b2 == 0x81) {
                out += "\xE0\xA4\x82";
            } else if (b1 == 0xA4 && b2 == 0xBC) {
            } else {
                out.append(folded, i, 3);
            }
            i += 2;
        }
        return out;
    };
    const std::string folded = bare(*typed);
    if (folded.empty()) return false;
    return folded == bare(word) || folded == "wipe";
}

}  // namespace zenfa
