// Giving the own profile photo to contacts and taking theirs in: the sweep
// that works out what each contact is owed, the send timer with its back-off,
// the frames of one send, and incoming slices and removals.
#include <algorithm>
#include <exception>

#include <sodium.h>

#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_screen.h"
#include "app/session/completer.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/util/json.h"

namespace zenfa {

namespace {

constexpr std::int64_t kPhotoOweSoonest = 30'000;   // an owed photo goes 30 s ...
constexpr std::int64_t kPhotoOweSpread = 270'000;   // ... to 5 min after the sweep
constexpr std::int64_t kPhotoPartsKept = 1'209'600'000;  // 14 days
constexpr std::int64_t kPhotoWaitMs = 605'000;       // the 10 min pause between two photos, and 5 s
constexpr std::int64_t kPhotoSliceCap = 8;

void notePhotoFailure(const char* what, std::exception_ptr error) {
    trace(std::string(what) + exceptionTypeName(error) + ")");
}

}  // namespace

struct AppStatePhotos::PhotoPace {
    Timer sendTimer;
    Timer waitTimer;
    std::optional<Completer> running;  // the send-due run in flight
    std::shared_ptr<const Session> session;  // the session the photos follow
};

std::vector<wire::PhotoFrame> photoSlicesOf(const Bytes& photo, std::int64_t stamp) {
    const std::size_t size = wire::PhotoFrame::kMaxSliceBytes;
    const std::int64_t count = static_cast<std::int64_t>((photo.size() + size - 1) / size);
    if (count < 1 || count > kPhotoSliceCap) return {};
    std::vector<wire::PhotoFrame> frames;
    for (std::int64_t i = 0; i < count; ++i) {
        wire::PhotoFrame frame;
        frame.version = stamp;
        frame.index = i;
        frame.count = count;
        auto from = photo.begin() + static_cast<std::ptrdiff_t>(i * size);
        auto to = photo.begin() + static_cast<std::ptrdiff_t>(std::min(photo.size(), std::size_t(i + 1) * size));
        frame.bytes.assign(from, to);
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::int64_t photoRetryMs(std::int64_t tries) {
    static constexpr std::int64_t waits[] = {120'000, 600'000, 1'800'000, 7'200'000, 21'600'000};
    return waits[std::clamp<std::int64_t>(tries, 0, 4)];
}

AppStatePhotos::PhotoPace& AppStatePhotos::pace() {
    if (!pace_) {
        pace_ = std::make_shared<PhotoPace>();
        if (!photoWire)
            photoWire = [this](std::string peer, std::string envelope, SendOneOptions how) {
                return wirePhoto(std::move(peer), std::move(envelope), how);
            };
        if (!photoRandom)
            photoRandom = [](std::int64_t bound) -> std::int64_t {
                if (bound <= 1) return 0;
                return static_cast<std::int64_t>(randombytes_uniform(static_cast<std::uint32_t>(bound)));
            };
    }
    return *pace_;
}

bool AppStatePhotos::photoSendArmed() const { return pace_ && pace_->sendTimer.isActive(); }
bool AppStatePhotos::photoWaitArmed() const { return pace_ && pace_->waitTimer.isActive(); }

std::vector<VeskDb*> AppStatePhotos::_photoHomes() const {
    std::vector<VeskDb*> homes;
    if (std::shared_ptr<VeskDb> everyday = everydayDb(); everyday && !everyday->container().quiet())
        homes.push_back(everyday.get());
    if (std::shared_ptr<const Session> session = currentSession())
        if (VeskDb* vault = session->vault(); vault && !vault->container().quiet()) homes.push_back(vault);
    return homes;
}

bool AppStatePhotos::_photoHeld() const { return state_.outbox().everydayHeld() || state_.wipeBegun; }

// ---- what is owed ---------------------------------------------------------

void AppStatePhotos::photoSweep() {
    runDetached(_photoSweepNow(), [](std::exception_ptr error) { notePhotoFailure("photo: not swept (", error); });
}

QCoro::Task<void> AppStatePhotos::_photoSweepNow() {
    if (_photoHeld()) co_return;
    pace();  // brings the random source
    try {
        const std::optional<MyPhoto> mine = co_await everydayDb()->myPhoto();
        const std::int64_t own = mine && mine->photo ? mine->ver : 0;
        runDetached(photoTakeWaiting(),
                    [](std::exception_ptr error) { notePhotoFailure("photo: waiting not taken (", error); });
        for (VeskDb* home : _photoHomes()) {
            const std::int64_t now = Clock::current().nowMs();
            try {
                co_await home->dropStalePhotoParts(now);
            } catch (const std::exception& e) {
                trace("photo: parts not swept (" + exceptionTypeName(e) + ")");
            }
            for (const PhotoPerson& person : co_await home->photoPeople()) {
                const PhotoSendFacts& f = person.facts;
                const bool gets = !f.devChat && !f.supportChat && f.mainIdentity && f.accepted && f.backPaired &&
                                  !f.blocked && f.takesPhotos;
                const std::int64_t target = gets ? own : 0;
                const std::optional<std::int64_t> want =
                    target == person.peer.held ? std::nullopt : std::optional<std::int64_t>(target);
                if (want == person.peer.want) continue;
                const std::int64_t at = Clock::current().nowMs();
                const std::int64_t next = want ? at + kPhotoOweSoonest + photoRandom(kPhotoOweSpread) : 0;
                co_await home->owePhoto(person.peer.id, want, next);
            }
        }
    } catch (const std::exception& e) {
        trace("photo: not swept (" + exceptionTypeName(e) + ")");
        co_return;
    }
    co_await _photoArm();
}

// ---- sending --------------------------------------------------------------

QCoro::Task<void> AppStatePhotos::_photoArm() {
    PhotoPace& p = pace();
    p.sendTimer.stop();
    if (_photoHeld()) co_return;
    std::optional<std::int64_t> earliest;
    for (VeskDb* home : _photoHomes()) {
        try {
            const std::optional<std::int64_t> next = co_await home->nextPhotoDue();
            if (next && (!earliest || *next < *earliest)) earliest = next;
        } catch (const std::exception& e) {
            trace("photo: next not read (" + exceptionTypeName(e) + ")");
        }
    }
    if (!earliest) co_return;
    // Reads above may have let another arming in; this one replaces it.
    p.sendTimer.stop();
    const std::int64_t wait = std::max<std::int64_t>(0, *earliest - Clock::current().nowMs());
    p.sendTimer.start(Millis(wait), false, [this] {
        runDetached(photoSendDue(), [](std::exception_ptr error) { notePhotoFailure("photo: not sent (", error); });
    });
}

QCoro::Task<void> AppStatePhotos::photoSendDue() {
    PhotoPace& p = pace();
    if (p.running) {
        Completer other = *p.running;
        co_await other;
        co_return;
    }
    Completer run;
    p.running = run;
    std::exception_ptr error;
    try {
        co_await _photoSendDueNow();
    } catch (...) {
        error = std::current_exception();
    }
    if (p.running && *p.running == run) p.running.reset();
    run.complete();
    if (error) std::rethrow_exception(error);
    co_await _photoArm();
}

QCoro::Task<void> AppStatePhotos::_photoSendDueNow() {
    for (VeskDb* home : _photoHomes()) {
        std::vector<PhotoPeer> due;
        try {
            due = co_await home->duePhotoPeers(Clock::current().nowMs());
        } catch (const std::exception& e) {
            trace("photo: due not read (" + exceptionTypeName(e) + ")");
            continue;
        }
        for (const PhotoPeer& peer : due) {
            if (_photoHeld()) co_return;
            if (!peer.want) continue;
            bool sent = false;
            try {
                sent = co_await _sendPhotoTo(peer.id, *peer.want, peer.stamp);
            } catch (const std::exception& e) {
                trace("photo: not sent (" + exceptionTypeName(e) + ")");
            }
            if (sent) {
                co_await home->photoSent(peer.id, *peer.want, peer.stamp);
                continue;
            }
            const std::int64_t d = photoRetryMs(peer.tries);
            const std::int64_t next = Clock::current().nowMs() + d - d / 10 + photoRandom(2 * (d / 10) + 1);
            co_await home->photoLater(peer.id, peer.stamp, next);
        }
    }
}

QCoro::Task<bool> AppStatePhotos::_sendPhotoTo(std::string peerId, std::int64_t want, std::int64_t stamp) {
    if (devChatId(peerId) || _photoHeld()) co_return false;
    pace();
    std::vector<wire::PhotoFrame> frames;
    if (want != 0) {
        const std::optional<MyPhoto> mine = co_await everydayDb()->myPhoto();
        if (!mine || !mine->photo || mine->ver != want) {
            // The own photo moved on since this was owed.
            photoSweep();
            co_return false;
        }
        frames = photoSlicesOf(*mine->photo, stamp);
        if (frames.empty()) co_return false;
    } else {
        wire::PhotoFrame removal;
        removal.removed = true;
        removal.version = stamp;
        frames.push_back(std::move(removal));
    }
    const std::int64_t at = Clock::current().nowMs();
    for (const wire::PhotoFrame& frame : frames) {
        if (_photoHeld()) co_return false;
        Json object = Json::object();
        object["pp"] = frame.toWire();
        object["w"] = at;
        SendOneOptions how;
        // A removal reaches even a blocked contact.
        how.takeBack = frame.removed;
        if (!co_await photoWire(peerId, std::string(wire::kEnvelopePrefix) + dumpJson(object), how)) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> AppStatePhotos::wirePhoto(std::string peer, std::string envelope, SendOneOptions how) {
    std::string text = co_await state_.delivery().screen().shotsOnWire(peer, std::move(envelope));
    co_return co_await state_.outbox()._sendOneEnvelope(std::move(peer), std::move(text), how);
}

// ---- taking in ------------------------------------------------------------

QCoro::Task<void> AppStatePhotos::_takePhoto(std::string peerId, wire::UnwrappedMessage message, VeskDb* db) {
    if (!message.photo || message.groupId || devChatId(peerId) || !db || db->container().quiet()) co_return;
    try {
        if (!co_await db->isAccepted(peerId)) co_return;
        const wire::PhotoFrame& frame = *message.photo;
        if (frame.removed) {
            if (!co_await db->takePhotoDrop(peerId, frame.version)) co_return;
        } else {
            PhotoSlice slice{frame.version, frame.index, frame.count, frame.bytes};
            if (!co_await db->takePhotoSlice(peerId, std::move(slice))) {
                _photoWaitArm();
                co_return;
            }
        }
        std::shared_ptr<const Session> session = currentSession();
        if (session && (db == &session->live() || db == session->vault())) co_await reloadPhotos();
    } catch (const std::exception& e) {
        trace("photo: not taken (" + exceptionTypeName(e) + ")");
    }
}

void AppStatePhotos::_photoWaitArm() {
    PhotoPace& p = pace();
    if (p.waitTimer.isActive()) return;
    p.waitTimer.start(Millis(kPhotoWaitMs), false, [this] {
        runDetached(photoTakeWaiting(),
                    [](std::exception_ptr error) { notePhotoFailure("photo: waiting not taken (", error); });
    });
}

QCoro::Task<void> AppStatePhotos::photoTakeWaiting() {
    if (_photoHeld()) co_return;
    bool any = false;
    for (VeskDb* home : _photoHomes()) {
        try {
            if (co_await home->takeWaitingPhotos()) any = true;
        } catch (const std::exception& e) {
            trace("photo: waiting not taken (" + exceptionTypeName(e) + ")");
        }
    }
    if (any) co_await reloadPhotosLogged();
}

QCoro::Task<void> AppStatePhotos::reloadPhotosLogged() {
    try {
        co_await reloadPhotos();
    } catch (const std::exception& e) {
        trace("photo: book not read (" + exceptionTypeName(e) + ")");
    }
}

void AppStatePhotos::_photosFollow(std::shared_ptr<const Session> session) {
    PhotoPace& p = pace();
    if (session == p.session) return;
    p.session = std::move(session);
    auto following = [](AppStatePhotos* self) -> QCoro::Task<void> {
        co_await self->reloadPhotosLogged();
        self->photoSweep();
    };
    runDetached(following(this));
}

// ---- the own photo --------------------------------------------------------

QCoro::Task<bool> AppStatePhotos::setMyPhoto(Bytes bytes) {
    if (!photoFit) co_return false;
    auto fitting = runOnWorker([fit = photoFit, raw = std::move(bytes)] { return fit(raw); });
    std::optional<Bytes> kept = co_await std::move(fitting);
    if (!kept) co_return false;
    std::shared_ptr<const Session> session = currentSession();
    if (!session) co_return false;
    co_await session->live().putMyPhoto(Clock::current().nowMs(), std::move(kept));
    co_await reloadPhotosLogged();
    photoSweep();
    co_return true;
}

QCoro::Task<void> AppStatePhotos::removeMyPhoto() {
    std::shared_ptr<const Session> session = currentSession();
    if (!session) co_return;
    co_await session->live().putMyPhoto(Clock::current().nowMs(), std::nullopt);
    co_await reloadPhotosLogged();
    photoSweep();
}

void AppStatePhotos::stopPhotos() {
    if (pace_) {
        pace_->sendTimer.stop();
        pace_->waitTimer.stop();
    }
    photoBook().clear();
}

}  // namespace zenfa
