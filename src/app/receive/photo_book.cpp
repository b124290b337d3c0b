#include "app/receive/photo_book.h"

#include <algorithm>
#include <cctype>

#include "app/db/vesk_db.h"
#include "app/lock/within.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

void PhotoBook::put(const std::map<std::string, Bytes>& photos) {
    PhotoMap shared;
    for (const auto& [id, bytes] : photos) shared.emplace(id, std::make_shared<const Bytes>(bytes));
    put(std::move(shared));
}

void PhotoBook::put(PhotoMap photos) {
    bool moved = photos.size() != photos_.size();
    PhotoMap built;
    for (auto& [id, bytes] : photos) {
        auto held = photos_.find(id);
        if (held != photos_.end() && held->second && bytes &&
            (held->second == bytes || *held->second == *bytes)) {
            built.emplace(id, held->second);
            continue;
        }
        built.emplace(id, std::move(bytes));
        moved = true;
    }
    photos_ = std::move(built);
    if (moved) emit changed();
}

std::shared_ptr<const Bytes> PhotoBook::of(const std::string& id) const {
    auto it = photos_.find(id);
    return it == photos_.end() ? nullptr : it->second;
}

PhotoBook& photoBook() {
    static PhotoBook* book = new PhotoBook;  // lives as long as the program
    return *book;
}

bool devChatId(const std::string& id) {
    const auto from = id.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return false;
    std::string head = id.substr(from, 4);
    for (auto& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    return head == "dev:";
}

AppStatePhotos::AppStatePhotos(AppState& state) : state_(state) {}

QCoro::Task<std::optional<std::map<std::string, Bytes>>> AppStatePhotos::photoBookOf(
    std::shared_ptr<const Session> session, std::string ownId) {
    try {
        if (!session) co_return std::nullopt;
        std::map<std::string, Bytes> photos = co_await session->live().contactPhotos();
        if (VeskDb* vault = session->vault())
            for (auto& [id, bytes] : co_await vault->contactPhotos()) photos[id] = std::move(bytes);
        std::erase_if(photos, [](const auto& entry) { return devChatId(entry.first); });
        const std::optional<MyPhoto> mine = co_await session->live().myPhoto();
        if (mine && mine->photo && !ownId.empty()) photos[ownId] = *mine->photo;
        co_return photos;
    } catch (const std::exception& e) {
        trace("photo: book not read (" + exceptionTypeName(e) + ")");
        co_return std::nullopt;
    }
}

QCoro::Task<void> AppStatePhotos::reloadPhotos() {
    std::shared_ptr<const Session> session = currentSession();
    const std::string ownId = state_.session().sessionId();
    followed = session;
    auto reading = photoBookOf(session, ownId);
    auto photos = co_await std::move(reading);
    if (photos && currentSession() == session) photoBook().put(*photos);
}

void AppStatePhotos::photoShotsMoved(const std::string& peerId, bool blocking) {
    if (blocking && photoBook().has(peerId)) {
        PhotoMap without = photoBook().all();
        without.erase(peerId);
        photoBook().put(std::move(without));
    }
    runDetached(reloadPhotos(), [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            trace("photo: book not read (" + exceptionTypeName(e) + ")");
        } catch (...) {
        }
    });
}

QCoro::Task<bool> AppStatePhotos::setContactPhoto(std::string peerId, std::optional<Bytes> bytes) {
    if (devChatId(peerId)) co_return false;
    std::optional<Bytes> kept;
    if (bytes) {
        if (!photoFit) co_return false;
        auto fitting = runOnWorker([fit = photoFit, raw = std::move(*bytes)] { return fit(raw); });
        kept = co_await std::move(fitting);
        if (!kept) co_return false;
    }
    std::shared_ptr<const Session> session = currentSession();
    if (!session) co_return false;
    auto storing = session->ofChat(peerId).setMinePhoto(peerId, std::move(kept));
    const bool stored = co_await std::move(storing);
    auto reloading = reloadPhotos();
    co_await std::move(reloading);
    co_return stored;
}

QCoro::Task<ContactPhotoSet> AppStatePhotos::photosOfContact(std::string peerId) {
    try {
        std::shared_ptr<const Session> session = currentSession();
        if (!session) co_return ContactPhotoSet{};
        co_return co_await session->ofChat(peerId).photosOf(peerId);
    } catch (const std::exception& e) {
        trace("photo: not read (" + exceptionTypeName(e) + ")");
        co_return ContactPhotoSet{};
    }
}

}  // namespace zenfa
