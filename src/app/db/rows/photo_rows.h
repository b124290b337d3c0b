// Profile photos at rest: the own photo and its version, each contact's photo
// as received and the one the user picked for it, the slices of a contact's
// photo still arriving, and the bookkeeping of giving the own photo to each
// contact (held version, owed version, next try, failed tries).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/db/rows/row_access.h"

namespace zenfa {

// One contact's state of receiving the own photo, from its photo_peers row.
// `held` -1 marks a restored backup copy (equal to no version); `want` none:
// nothing owed, 0: owed the news that there is no photo, above 0: that version.
struct PhotoPeer {
    std::int64_t held = 0;
    std::string id;
    std::int64_t nextAt = 0;
    std::int64_t stamp = 0;
    std::int64_t tries = 0;
    std::optional<std::int64_t> want;
};

// What decides whether a contact may be given the own photo.
struct PhotoSendFacts {
    bool devChat = false;
    bool accepted = false;
    bool backPaired = false;
    bool blocked = false;
    bool takesPhotos = false;
    bool mainIdentity = false;
    bool supportChat = false;
};

struct PhotoPerson {
    PhotoSendFacts facts;
    PhotoPeer peer;
};

struct MyPhoto {
    std::optional<Bytes> photo;
    std::int64_t ver = 0;
};

struct ContactPhotoSet {
    std::optional<Bytes> mine;
    std::int64_t theirVer = 0;
    std::optional<Bytes> theirs;
};

// One slice of a contact's photo as its frame carries it.
struct PhotoSlice {
    std::int64_t version = 0;  // above 0
    std::int64_t index = 0;    // from 0
    std::int64_t count = 0;    // 1 to 8
    Bytes bytes;
};

// A version takes the place of a held one when it is newer and not more than
// a day ahead of now.
bool photoVersionTakes(std::int64_t version, std::int64_t held, std::int64_t now);
// Slices 0 to count - 1 joined in order when exactly those are there.
std::optional<Bytes> joinPhotoSlices(const std::map<std::int64_t, Bytes>& slices, std::int64_t count);

// Tests and cleans a received photo (none: not an acceptable photo). Runs on
// a short-lived worker. Installed by the media cleaning; while none is
// installed no received photo is taken.
using PhotoPreparer = std::function<std::optional<Bytes>(const Bytes&)>;
PhotoPreparer& receivedPhotoPreparer();

// In a staged copy of a database for a backup: no contact holds or is owed
// anything, so a restored copy owes every contact the current state.
void photosUnsentInCopy(RowSql& db);

class PhotoRows : protected virtual RowAccess {
public:
    // Own photo.
    QCoro::Task<std::optional<MyPhoto>> myPhoto();
    QCoro::Task<> putMyPhoto(std::int64_t version, std::optional<Bytes> photo);

    // Contact photos.
    QCoro::Task<ContactPhotoSet> photosOf(const std::string& id);
    QCoro::Task<std::map<std::string, Bytes>> contactPhotos();
    QCoro::Task<bool> setMinePhoto(const std::string& id, std::optional<Bytes> photo);
    QCoro::Task<> dropPhotosOf(const std::string& id);

    // Receiving.
    QCoro::Task<bool> takePhotoSlice(const std::string& id, PhotoSlice frame);
    QCoro::Task<bool> takePhotoDrop(const std::string& id, std::int64_t version);
    QCoro::Task<bool> takeWaitingPhotos();
    QCoro::Task<> dropStalePhotoParts(std::int64_t now);

    // Sending the own photo.
    QCoro::Task<std::vector<PhotoPerson>> photoPeople();
    QCoro::Task<> owePhoto(const std::string& id, std::optional<std::int64_t> want, std::int64_t at);
    QCoro::Task<std::vector<PhotoPeer>> duePhotoPeers(std::int64_t now);
    QCoro::Task<std::optional<std::int64_t>> nextPhotoDue();
    QCoro::Task<> photoSent(const std::string& id, std::int64_t version, std::int64_t stamp);
    QCoro::Task<> photoLater(const std::string& id, std::int64_t stamp, std::int64_t nextAt);

private:
    QCoro::Task<bool> takeWhole(std::string id, std::int64_t version, Bytes bytes, std::int64_t now);
};

}  // namespace zenfa
