// Media redelivery: a one-to-one picture, video, file or voice note whose
// first send did not finish goes again through the slicer, and a contact's
// ask for missing slices resends only those. The row is settled only by a
// full redelivery's answer; a slice resend never touches it.
#include <exception>

#include "app/db/rows/album_tag.h"
#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "app/send/app_state_outbox.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
QCoro::Task<bool> mediaBlockedIn(VeskDb* db, std::string peer) {
    if (!db) co_return false;
    co_return co_await db->isBlocked(peer);
}
}  // namespace

QCoro::Task<> AppStateOutbox::_drainMedia(RowMap row, std::string peer, std::string uid, std::string path,
                                          bool isFile, VeskDb* db, std::optional<std::set<std::int64_t>> only) {
    auto alive = alive_;
    if (!db) co_return;
    // A file gone from disk: nothing changes, a later pass tries again.
    if (!(co_await ports_.fileSize(path))) co_return;
    if (!*alive) co_return;
    std::optional<RowMap> contact = co_await db->getContact(peer);
    if (!contact || !*alive) co_return;

    MediaSend send;
    send.album = albumTagOfRow(row);
    send.backPaired = rowFlag(*contact, "back_paired");
    send.blocked = [db, peer] { return mediaBlockedIn(db, peer); };
    send.burnSecs = rowIntOr(row, "burn_secs").value_or(0);
    send.caption = rowTextOr(row, "plaintext");
    if (isFile) send.fileName = rowTextOr(row, "file_name");
    send.only = only;
    send.sentAt = rowInt(row, "sent_at");
    send.disguised = rowInt(row, "voice_disguised") == 1;
    send.voiceNote = isVoiceName(rowTextOr(row, "file_name"));
    send.spoiler = rowInt(row, "spoiler") == 1;
    send.secure = rowInt(row, "secure") == 1;
    send.sender = _mySender();
    send.replyTo = rowText(row, "reply_to");
    send.chatKey = db->container().chatKey(peer);
    send.xPub = rowTextOr(*contact, "xpub");
    send.onion = rowTextOr(*contact, "onion");
    send.peer = peer;
    send.path = path;
    send.wantsPow = !send.backPaired;
    send.uid = uid;

    const std::string answer = co_await ports_.sendChunkedMedia(send);
    if (!*alive) co_return;

    if (only) {
        trace("need " + uid + ": resend ended " + answer);
        if (answer == "parked" && everydayHeld()) {
            AppStateOutbox* self = this;
            parkedResends[uid] = [self, row, peer, uid, path, isFile, db, only] {
                self->_drainMedia(row, peer, uid, path, isFile, db, only);
            };
        }
        co_return;
    }
    if (answer == "ok") {
        trace("outbox: media redelivered " + uid);
        co_await db->markSent(uid);
        co_await _lightBurn(row, uid, db);
        if (*alive) chatChanged(peer);
    } else if (answer == "blocked") {
        co_await db->holdBack(uid);
        if (*alive) chatChanged(peer);
    } else if (answer != "busy") {
        trace("outbox: media " + uid + " still stuck (" + answer + ")");
        _bumpChatRev(peer);
    }
}

}  // namespace zenfa

namespace zenfa {

QCoro::Task<> AppStateOutbox::_redeliverMediaRow(RowMap row, VeskDb* db) {
    const std::string uid = rowTextOr(row, "msg_uid"), peer = rowTextOr(row, "peer_id");
    const std::string groupId = rowTextOr(row, "group_id"), mediaPath = rowTextOr(row, "media_path");
    const bool isFile = mediaPath.empty();
    const std::string path = isFile ? rowTextOr(row, "file_path") : mediaPath;
    if (!groupId.empty()) {
        co_await ports_.groupMedia(row, groupId, uid, path, isFile, db);
        co_return;
    }
    co_await _drainMedia(row, peer, uid, path, isFile, db);
}

}  // namespace zenfa
