// The profile photos every face of the program is drawn from, keyed by peer
// id, and the reading of them from the session's databases.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QCoroTask>

#include "app/db/rows/photo_rows.h"
#include "core/util/encoding.h"

namespace zenfa {

class AppState;
class Session;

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

private:
    AppState& state_;
};

}  // namespace zenfa
