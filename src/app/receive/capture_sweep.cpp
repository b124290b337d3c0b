#include "app/receive/capture_sweep.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/lock/shredding.h"
#include "core/fs/file_system.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The files directly in `folder` (never its subfolders or links) that `take` picks.
QCoro::Task<std::vector<std::string>> filesIn(std::string folder, std::function<bool(const std::string&)> take) {
    auto listing = runOnWorker([fs = files(), folder, take]() mutable {
        std::vector<std::string> out;
        if (fs.entry(folder).kind != FileEntry::Kind::Folder) return out;
        for (const auto& name : fs.list(folder)) {
            const std::string path = joinPath(folder, name);
            if (fs.entry(path).kind == FileEntry::Kind::File && take(name)) out.push_back(path);
        }
        return out;
    });
    co_return co_await std::move(listing);
}

QCoro::Task<void> shredAll(std::vector<std::string> paths) {
    for (const auto& path : paths) {
        auto shredding = shredFile(path);
        co_await std::move(shredding);
    }
}

int running = 0;

}  // namespace

int sweepsRunning() { return running; }

bool tempLeftover(const std::string& name) {
    // Judged on the name alone, so that a temporary folder whose own path
    // holds "/zenfa-" keeps the rules working.
    const std::string p = "/" + lower(name);
    const bool picture = endsWith(p, ".jpg") || endsWith(p, ".jpeg") || endsWith(p, ".mp4");
    if (picture && p.find("/zenfa-") == std::string::npos) return true;
    return p.find("/zenfa-backup-") != std::string::npos ||
           (p.find("/backup_") != std::string::npos && endsWith(p, ".bin"));
}

QCoro::Task<void> sweepShareCopies(std::string temp, std::string shareFacility) {
    std::vector<std::string> names{"share"};
    if (!shareFacility.empty()) names.push_back(shareFacility);
    names.push_back("share_q");
    for (const auto& name : names) {
        auto sweeping = sweepHanded(joinPath(temp, name));
        co_await std::move(sweeping);
    }
}

QCoro::Task<void> sweepCaptures(SweepPlaces places) {
    ++running;
    struct Done {
        ~Done() { --running; }
    } done;
    try {
        if (!places.support.empty()) {
            auto listing = filesIn(joinPath(places.support, "captures"), [](const std::string&) { return true; });
            auto shredding = shredAll(co_await std::move(listing));
            co_await std::move(shredding);
        }
        if (!places.temp.empty()) {
            auto listing = filesIn(places.temp, tempLeftover);
            auto shredding = shredAll(co_await std::move(listing));
            co_await std::move(shredding);
            auto sharing = sweepShareCopies(places.temp, places.shareFacility);
            co_await std::move(sharing);
            const std::string saveClean = joinPath(places.temp, "save_clean");
            auto looking = runOnWorker([fs = files(), saveClean]() mutable {
                return fs.entry(saveClean).kind == FileEntry::Kind::Folder;
            });
            if (co_await std::move(looking)) {
                auto tree = shredTree(saveClean);
                co_await std::move(tree);
            }
        }
        if (places.sweepPickers) {
            auto pickers = places.sweepPickers();
            co_await std::move(pickers);
        }
    } catch (const std::exception& e) {
        trace("sweep: stopped (" + exceptionTypeName(e) + ")");
    }
}

}  // namespace zenfa
