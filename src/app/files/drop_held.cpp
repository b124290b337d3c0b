// Drops kept for later: the blind fetch of a hidden chat's drop while the
// vault is shut, and the start-up sealing of what an earlier run left in the
// fetch folders. A left file is only taken when it is the announced file
// (its size and SHA-256 match the drop frame); anything else is shredded and
// fetched again, so a half-written or tampered file never reaches a chat.
#include <openssl/evp.h>

#include "app/db/vesk_db.h"
#include "app/files/app_state_files.h"
#include "app/files/drop_disk.h"
#include "app/lock/vesk_container.h"
#include "core/fs/file_system.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

constexpr int kHoldTries = 3;
constexpr Millis kHoldPause{30'000};

void heldNote(const std::string& what, const std::string& why) { trace("files: " + what + " (" + why + ")"); }

bool holdEnds(const std::string& answer) {
    return answer == "held" || answer == "error: gone" || answer == "error: denied";
}

std::string heldLowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool isTheFile(const std::string& path, const wire::DropFrame& drop) {
    try {
        if (!wholeFile(path, drop.size)) return false;
        const Bytes content = files().read(path);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr) != 1) return false;
        return toHex(std::span<const std::uint8_t>(digest, length)) == heldLowered(drop.sum);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- holding a hidden chat's drop ------------------------------------------

QCoro::Task<void> AppStateFiles::holdDrop(std::string peer, wire::UnwrappedMessage message) {
    (void)peer;
    if (!message.drop || !message.drop->token) co_return;
    const wire::DropFrame drop = *message.drop;
    if (!getsNow(dropKindOf(message.fileName, message.album && message.album->files))) co_return;
    ++holdsRunning_;
    struct Done {
        int& count;
        ~Done() { --count; }
    } done{holdsRunning_};
    try {
        // The vault that belongs to the session's container keeps the file.
        VeskDb* live = ports.everyday();
        const VeskContainer& vault =
            live && live->container() == VeskContainer::decoy ? VeskContainer::decoyVault : VeskContainer::everydayVault;
        auto finding = vault.mediaDir();
        const std::string media = co_await std::move(finding);
        auto naming = runOnWorker([media, token = *drop.token] { return heldPathIn(media, token); });
        const std::string held = co_await std::move(naming);
        for (int attempt = 0; attempt < kHoldTries; ++attempt) {
            if (attempt > 0) {
                auto pausing = sleepFor(kHoldPause);
                co_await std::move(pausing);
            }
            if (ports.wipeBegun()) co_return;
            auto fetching = engine.fetch(drop.fetchJob(held, true));
            const std::string answer = co_await std::move(fetching);
            if (holdEnds(answer)) co_return;
        }
    } catch (const std::exception& e) {
        heldNote("drop not held", exceptionTypeName(e));
    }
}

// ---- start-up sealing --------------------------------------------------------

QCoro::Task<void> AppStateFiles::sealLeftFetches(VeskDb* db, std::int64_t cut) {
    if (ports.backupBusy()) co_return;
    try {
        auto reading = allFetches(*db);
        const auto rows = co_await std::move(reading);
        for (const auto& row : rows) {
            const dropdisk::InHand held(fetchesInHand_, row.msgUid);
            if (!held.taken) continue;
            auto sealing = sealLeft(db, row, cut);
            co_await std::move(sealing);
        }
    } catch (const std::exception& e) {
        heldNote("left fetches not sealed", exceptionTypeName(e));
    }
}

QCoro::Task<void> AppStateFiles::sealLeft(VeskDb* db, DropFetch row, std::int64_t cut) {
    if (!inFetchFolder(row.path)) co_return;
    auto looking = runOnWorker([path = row.path] {
        try {
            return files().entry(path);
        } catch (const std::exception&) {
            return FileEntry{};
        }
    });
    const FileEntry entry = co_await std::move(looking);
    const wire::UnwrappedMessage message = wire::unwrapMessage(row.wire);
    if (entry.kind == FileEntry::Kind::File) {
        // A file written within the cut may still be the engine's own work.
        if (entry.modifiedMs >= cut) co_return;
        if (row.state == kFetchQueued) {
            if (!message.drop) co_return;
            auto checking = runOnWorker([path = row.path, drop = *message.drop] { return isTheFile(path, drop); });
            if (!(co_await std::move(checking))) co_return;
            auto setting = fetchState(*db, row.msgUid, kFetchFetched);
            co_await std::move(setting);
            auto sealing = sealFetched(db, row);
            co_await std::move(sealing);
        } else if (row.state == kFetchFetched) {
            auto sealing = sealFetched(db, row);
            co_await std::move(sealing);
        } else if (row.state >= kFetchAsks) {
            auto placing = placeLeft(db, row, message);
            co_await std::move(placing);
        }
        co_return;
    }
    if (row.state == kFetchFetched) {
        auto sealing = sealFetched(db, row);
        co_await std::move(sealing);
    } else if (row.state >= kFetchAsks) {
        auto reading = db->incomingFilePath(row.msgUid);
        const auto target = co_await std::move(reading);
        if (!target) co_return;
        auto checking = dropdisk::wholeNow(*target, row.size);
        if (!(co_await std::move(checking))) co_return;
        auto setting = fetchState(*db, row.msgUid, kFetchFiled);
        co_await std::move(setting);
        setWait(row.msgUid, std::nullopt);
    }
}

QCoro::Task<void> AppStateFiles::placeLeft(VeskDb* db, DropFetch row, wire::UnwrappedMessage message) {
    auto reading = db->incomingFilePath(row.msgUid);
    const auto target = co_await std::move(reading);
    bool whole = false;
    if (target) {
        auto checking = dropdisk::wholeNow(*target, row.size);
        whole = co_await std::move(checking);
    }
    if (!whole) {
        bool announced = false;
        if (target && message.drop) {
            auto checking = runOnWorker([path = row.path, drop = *message.drop] { return isTheFile(path, drop); });
            announced = co_await std::move(checking);
        }
        if (!announced) {
            auto shredding = dropdisk::shredQuietly({row.path});
            co_await std::move(shredding);
            co_return;
        }
        bool placed = true;
        try {
            auto moving = dropdisk::moveFile(row.path, *target);
            co_await std::move(moving);
        } catch (const std::exception& e) {
            heldNote("left file not placed", exceptionTypeName(e));
            placed = false;
        }
        if (!placed) {
            auto shredding = dropdisk::shredQuietly({row.path});
            co_await std::move(shredding);
            co_return;
        }
        ports.blurOf(*target);
    }
    auto shredding = dropdisk::shredQuietly({row.path, row.path + ".part", row.path + ".open"});
    co_await std::move(shredding);
    auto setting = fetchState(*db, row.msgUid, kFetchFiled);
    co_await std::move(setting);
    setWait(row.msgUid, std::nullopt);
    changedChat(row);
}

}  // namespace zenfa
