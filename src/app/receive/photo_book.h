// The profile photos every face of the program is drawn from, keyed by peer
// id, and the reading of them from the session's databases.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QCoroTask>

#include "app/db/rows/photo_rows.h"
#include "app/send/app_state_outbox.h"
#include "core/util/encoding.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppState;
class Session;
class VeskDb;

using PhotoMap = std::map<std::string, std::shared_ptr<const Bytes>>;

class PhotoBook final : public QObject {
    Q_OBJECT
public:
    // Replaces the map. A photo equal to the one held keeps the held bytes,
    // and listeners hear of it only when a photo came, went or changed.
    void put(const std::map<std::string, Bytes>& photos);
    void put(PhotoMap photos);
    const PhotoMap& all() const { return photos_; }
    bool has(const std::string& id) const { return photos_.contains(id); }
    std::shared_ptr<const Bytes> of(const std::string& id) const;
    void clear() { put(PhotoMap{}); }

signals:
    void changed();

private:
    PhotoMap photos_;
};

// The program's one book, made empty at first use.
PhotoBook& photoBook();

// Ids of the developer chat never have a face in the book.
bool devChatId(const std::string& id);

class AppStatePhotos {
public:
    explicit AppStatePhotos(AppState& state);

    // The faces of a session: its database's contact photos, then its
    // vault's over them, and the own photo under `ownId`; none when they
    // could not be read.
    QCoro::Task<std::optional<std::map<std::string, Bytes>>> photoBookOf(std::shared_ptr<const Session> session,
                                                                         std::string ownId);
    // Rereads the book for the current session; a read that ends after the
    // session changed is thrown away.
    QCoro::Task<void> reloadPhotos();
    // A chat's screenshot rule moved; a face whose chat now blocks goes at once.
    void photoShotsMoved(const std::string& peerId, bool blocking);
    // The user's own choice of a contact's photo; none clears it.
    QCoro::Task<bool> setContactPhoto(std::string peerId, std::optional<Bytes> bytes);
    QCoro::Task<ContactPhotoSet> photosOfContact(std::string peerId);

    // Prepares chosen bytes for keeping (a small cleaned picture); none
    // when they are no picture. Runs on a worker; none refuses every choice.
    std::function<std::optional<Bytes>(const Bytes&)> photoFit;
    // The session the photo exchange follows, recorded at each reload.
    std::shared_ptr<const Session> followed;

    // ---- giving the own photo to contacts and taking theirs ------------------
    // Each contact's photo_peers row says which own photo it holds and which
    // it is owed; a sweep works the owed versions out, one timer sends them
    // at the earliest due time, and a failed send waits 2 min, 10 min, 30 min,
    // 2 h, then every 6 h (each +-10 %). Nothing is swept or sent while
    // everyday sending is held or a wipe has begun; incoming frames are still
    // taken then.

    // The databases whose contacts take part: the everyday one unless its
    // container is quiet, and the open vault unless its container is quiet.
    std::vector<VeskDb*> _photoHomes() const;
    bool _photoHeld() const;

    // Works out what every contact is owed and arms the send timer; callers
    // do not wait (`_photoSweepNow` is the run itself).
    void photoSweep();
    QCoro::Task<void> _photoSweepNow();
    QCoro::Task<void> _photoArm();
    // Sends what is due, one run at a time, then arms again.
    QCoro::Task<void> photoSendDue();
    QCoro::Task<void> _photoSendDueNow();
    // True when every frame of the send went out.
    QCoro::Task<bool> _sendPhotoTo(std::string peerId, std::int64_t want, std::int64_t stamp);
    // Takes the photo object of an arrival filed into `db`.
    QCoro::Task<void> _takePhoto(std::string peerId, wire::UnwrappedMessage message, VeskDb* db);
    void _photoWaitArm();
    QCoro::Task<void> photoTakeWaiting();
    void _photosFollow(std::shared_ptr<const Session> session);
    // Whether the picked picture was taken as the own photo.
    QCoro::Task<bool> setMyPhoto(Bytes bytes);
    QCoro::Task<void> removeMyPhoto();
    void stopPhotos();

    // One envelope of the exchange on its way: the chat's screenshot and
    // capability words added, then sent as one envelope. Tests put their
    // own in its place.
    std::function<QCoro::Task<bool>(std::string peer, std::string envelope, SendOneOptions how)> photoWire;
    // A secure random whole number below `bound`.
    std::function<std::int64_t(std::int64_t bound)> photoRandom;
    bool photoSendArmed() const;
    bool photoWaitArmed() const;

private:
    struct PhotoPace;
    PhotoPace& pace();
    QCoro::Task<bool> wirePhoto(std::string peer, std::string envelope, SendOneOptions how);
    QCoro::Task<void> reloadPhotosLogged();

    AppState& state_;
    std::shared_ptr<PhotoPace> pace_;  // made at first use
};

// The frames of one send of the own photo, in order: slices of 12,288 bytes
// ("v" the send's stamp); none when the photo is empty or needs more than 8.
std::vector<wire::PhotoFrame> photoSlicesOf(const Bytes& photo, std::int64_t stamp);
// The wait after a failed send with `tries` failures before it, before the
// +-10 % spread.
std::int64_t photoRetryMs(std::int64_t tries);

}  // namespace zenfa
