// Disk steps of the fetch queue, each run on a worker so that the main
// thread never waits on the disk, and the in-hand guard that keeps two
// steps off one fetch row. Shared by the queue and the start-up sealing.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/lock/shredding.h"
#include "core/fs/file_system.h"
#include "core/runtime/worker.h"

namespace zenfa {
bool wholeFile(const std::string& path, std::int64_t size);
}

namespace zenfa::dropdisk {

// A fetch's uid held in the in-hand set for as long as one step works on it,
// so two passes never work on one fetch; `taken` is false when another holds it.
struct InHand {
    InHand(std::set<std::string>& hand, std::string uid)
        : hand(hand), uid(std::move(uid)), taken(this->hand.insert(this->uid).second) {}
    ~InHand() {
        if (taken) hand.erase(uid);
    }
    InHand(const InHand&) = delete;
    InHand& operator=(const InHand&) = delete;
    std::set<std::string>& hand;
    const std::string uid;
    const bool taken;
};

inline QCoro::Task<void> onDisk(std::function<void()> work) {
    auto running = runOnWorker([work] {
        work();
        return true;
    });
    co_await std::move(running);
}

// Shreds each path in turn; a path that fails is skipped.
inline QCoro::Task<void> shredQuietly(std::vector<std::string> paths) {
    auto running = runOnWorker([paths] {
        auto fs = files();
        for (const auto& path : paths) {
            try {
                shredFileWith(fs, path);
            } catch (const std::exception&) {
            }
        }
        return true;
    });
    co_await std::move(running);
}

inline QCoro::Task<bool> existsNow(std::string path) {
    auto looking = runOnWorker([path] {
        try {
            return files().exists(path);
        } catch (const std::exception&) {
            return false;
        }
    });
    co_return co_await std::move(looking);
}

inline QCoro::Task<bool> wholeNow(std::string path, std::int64_t size) {
    auto looking = runOnWorker([path, size] { return wholeFile(path, size); });
    co_return co_await std::move(looking);
}

// Moves a file, making the target's folder first.
inline QCoro::Task<void> moveFile(std::string from, std::string to) {
    auto moving = onDisk([from, to] {
        auto fs = files();
        const auto slash = to.find_last_of('/');
        if (slash != std::string::npos) fs.makeFolders(to.substr(0, slash));
        fs.rename(from, to);
    });
    co_await std::move(moving);
}

}  // namespace zenfa::dropdisk
