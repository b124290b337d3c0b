// Filing side frames (pins, reactions, edits, take-backs) against the message
// they name, and content frames once, with their attachments on disk.
#include <algorithm>
#include <utility>

#include <QTimer>

#include "app/db/rows/delete_rows.h"
#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/files/app_state_files.h"
#include "app/lock/vesk_container.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/app_state_voice.h"
#include "app/receive/photo_book.h"
#include "app/receive/received_files.h"
#include "app/receive/receive_errors.h"
#include "app/state/app_state.h"
#include "app/contacts/room_links.h"
#include "app/contacts/stranger_gate.h"
#include "app/db/rows/group_shots_rows.h"
#include "app/receive/arrival_notice.h"
#include "app/session/app_state_session.h"
#include "app/session/chat_lines.h"
#include "core/wire/polls.h"
#include "app/lock/within.h"
#include "core/runtime/arrival_trace.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

constexpr std::size_t kPinsMost = 50;
constexpr std::size_t kEmojiMost = 32;  // UTF-16 code units
constexpr std::int64_t kSlicesMost = 100'000;
constexpr std::int64_t kVoiceSlicesMost = 4'800;
constexpr std::int64_t kMediaSlicesMost = 1'300;
constexpr const char* kAttachmentNotSaved = "An attachment could not be saved on this computer";

std::size_t utf16Units(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string chatMark(const std::string& sender, const std::optional<std::string>& groupId) {
    return groupId ? "group:" + *groupId : sender;
}

}  // namespace

// True when the frame was a side frame and is done.
QCoro::Task<bool> AppStateArrivals::sideFrames(Filing& f) {
    VeskDb& db = *f.db;
    const auto& m = f.message;
    const std::int64_t at = f.options.arrivedAt.value_or(Clock::current().nowMs());

    // Whether the sender may act on the target in the target's chat.
    auto allowed = [&](const std::string& peer, const std::optional<std::string>& group) -> QCoro::Task<bool> {
        if (group) {
            if (m.groupId != group) co_return false;
            const auto members = co_await db.getGroupMembers(*group);
            co_return std::find(members.begin(), members.end(), f.sender) != members.end();
        }
        co_return !m.groupId && !peer.empty() && peer == f.sender;
    };
    auto inOrder = [&](const std::string& target, const std::string& kind) -> QCoro::Task<bool> {
        if (!m.writtenAt) co_return true;
        try {
            if (co_await db.takeFrameOrder(target, f.sender, kind, *m.writtenAt)) co_return true;
            trace(kind + ": an older one, left out");
            co_return false;
        } catch (const std::exception& e) {
            trace(kind + ": order not read (" + exceptionTypeName(e) + ")");
            co_return true;
        }
    };

    if (m.intro) {
        if (receive_.hooks.takeIntro) {
            auto taking = receive_.hooks.takeIntro(f.sender, *m.intro, &db, at);
            co_await std::move(taking);
            receive_.hooks.refreshContacts();
        }
        co_return true;
    }
    if (m.pin) {
        const auto chat = co_await db.chatOf(m.pin->targetUid);
        if (!chat) {
            co_await parkEarly(m.pin->targetUid, f);
            co_return true;
        }
        if (!(co_await allowed(chat->first, chat->second))) co_return true;
        if (m.pin->pinned) {
            const auto pinned = co_await db.pinnedIn(chat->second, chat->first);
            const bool there = std::any_of(pinned.begin(), pinned.end(), [&](const RowMap& row) {
                return rowTextOr(row, "msg_uid") == m.pin->targetUid;
            });
            if (pinned.size() >= kPinsMost && !there) co_return true;
        }
        co_await db.setPinned(m.pin->targetUid, m.pin->pinned, at);
        f.marks.insert(chatMark(chat->first, chat->second));
        co_return true;
    }
    if (m.reaction) {
        const auto chat = co_await db.chatOf(m.reaction->targetUid);
        if (!chat) {
            co_await parkEarly(m.reaction->targetUid, f);
            co_return true;
        }
        if (!(co_await allowed(chat->first, chat->second))) co_return true;
        if (utf16Units(m.reaction->emoji) > kEmojiMost) co_return true;
        if (!(co_await inOrder(m.reaction->targetUid, "reaction"))) co_return true;
        if (m.reaction->emoji.empty()) co_await db.removeReaction(m.reaction->targetUid, f.sender);
        else co_await db.addReaction(m.reaction->targetUid, f.sender, m.reaction->emoji, at);
        f.marks.insert(chatMark(chat->first, chat->second));
        co_return true;
    }
    if (m.edit) {
        if (co_await db.isTheirs(m.edit->targetUid, f.sender)) {
            if (!(co_await inOrder(m.edit->targetUid, "edit"))) co_return true;
            co_await db.editMessage(m.edit->targetUid, m.edit->newText, f.sender);
            const auto chat = co_await db.chatOf(m.edit->targetUid);
            f.marks.insert(chat ? chatMark(chat->first, chat->second) : f.sender);
            receive_.hooks.refreshContacts();
        } else if (!(co_await db.messageFrom(m.edit->targetUid, f.sender, m.groupId))) {
            co_await parkEarly(m.edit->targetUid, f);
        }
        co_return true;
    }
    if (m.unsend) {
        // Only the sender's own incoming row goes; a take-back that comes
        // before its message leaves a mark that keeps the message out.
        // The mark is kept under the key the message will be looked up by
        // (the sender, or the group and the sender), and only by someone who
        // may send it there: an accepted contact, or a member of the group.
        const std::string& uid = *m.unsend;
        auto reading = db.chatOf(uid);
        const auto chat = co_await std::move(reading);
        auto asking = db.isTheirs(uid, f.sender);
        const bool theirs = co_await std::move(asking);
        if (theirs) {
            auto deleting = db.deleteMessage(uid, f.sender);
            co_await std::move(deleting);
            f.marks.insert(chat ? chatMark(chat->first, chat->second) : f.sender);
        }
        bool mark = theirs;
        if (!chat && m.groupId && !m.groupId->empty()) {
            // Rooms (ids with ":") keep no marks.
            if (m.groupId->find(':') == std::string::npos) {
                auto listing = db.getGroupMembers(*m.groupId);
                const auto members = co_await std::move(listing);
                mark = std::find(members.begin(), members.end(), f.sender) != members.end();
            }
        } else if (!chat) {
            auto accepting = db.isAccepted(f.sender);
            mark = co_await std::move(accepting);
        }
        if (mark) {
            auto noting = db.noteTakenBack(goneKey(f.sender, m.groupId), uid);
            co_await std::move(noting);
        }
        {
            auto stopping = state_.fileDrops().dropFetchTakenBack(f.sender, uid, &db);
            co_await std::move(stopping);
        }
        co_return true;
    }
    if (m.photo) {
        co_await state_.receive().photos()._takePhoto(f.sender, m, &db);
        co_return true;
    }
    co_return false;
}

QCoro::Task<void> AppStateArrivals::content(Filing& f) {
    VeskDb& db = *f.db;
    const auto& m = f.message;
    const ReceiveHooks& hooks = receive_.hooks;
    const bool oneToOne = !m.groupId;
    const bool fromOther = f.sender != hooks.ownId();
    const std::string goneKeyOf = goneKey(f.sender, m.groupId);

    auto receipt = [&](const std::string& uid) -> QCoro::Task<void> {
        if (!oneToOne || f.options.arrivedAt || !fromOther || !hooks.sendReceipt) co_return;
        try {
            co_await hooks.sendReceipt(f.sender, uid);
        } catch (const std::exception& e) {
            trace("receipt: not sent (" + exceptionTypeName(e) + ")");
        }
    };

    // Who the sender is to us. A first word from someone unknown opens a request.
    const bool accepted = co_await db.isAccepted(f.sender);
    if (oneToOne && !accepted && !(co_await db.getContact(f.sender)))
    {
        // Named: the row operation may wait for the database, past the temporaries of a call.
        const std::string onion = m.senderOnion.value_or(""), xpub = m.senderXPub.value_or("");
        auto asking = db.upsertContact(f.sender, onion, xpub, 0);
        co_await std::move(asking);
    }
    if (oneToOne && !accepted) {
        const bool vouched = co_await db.isVouched(f.sender);
        if (strangerMediaWaits(m, receive_.hooks.isDevId(f.sender), false, vouched)) throw arrival::HeldIn(db);
    }

    // A stored frame applied again (the vault inbox) whose disappearing timer
    // would have run out while it waited is not shown at all.
    bool burnedWhileSealed = false;
    if (f.options.arrivedAt && m.burnSeconds && *m.burnSeconds > 0 && (m.groupId || accepted)) {
        const std::int64_t now = Clock::current().nowMs();
        const std::int64_t start = m.msgUid ? burnStartBy(*f.options.arrivedAt, now) : *f.options.arrivedAt;
        burnedWhileSealed = now >= start + *m.burnSeconds * 1000;
    }

    std::optional<std::string> mediaPath, filePath;
    bool failed = false;
    const bool sliced = m.mediaId && m.chunkTotal && *m.chunkTotal >= 2;
    std::optional<std::string> slicedId;
    std::optional<std::int64_t> slicedBurn;

    if (m.mediaId && co_await db.goneFrom(goneKeyOf, *m.mediaId) && !sliced) co_return;
    if (!sliced) {
        if (burnedWhileSealed) co_return;
        if (m.msgUid) {
            const std::string& uid = *m.msgUid;
            const bool here = filing_.contains(uid) || co_await db.messageFrom(uid, f.sender, m.groupId) ||
                              co_await db.goneFrom(goneKeyOf, uid);
            if (m.preview && blank(m.text) && !m.imageB64 && !m.fileB64 && !m.drop) co_return;
            if (here) {
                co_await receipt(uid);
                state_.notifyListeners();
                co_return;
            }
            claim(f, uid);
        }
        if (m.drop && m.msgUid) {
            // The drop queue fetches the file: the message is filed now with
            // the path the file will have, or later once the file is here.
            auto arriving = state_.fileDrops().dropArrived(f.sender, m, &db, f.options.fromBackPair, f.wire);
            const auto arrived = co_await std::move(arriving);
            if (!arrived.path) {
                release(f);
                co_return;
            }
            if (arrived.path->empty()) failed = true;
            else (m.fileName ? filePath : mediaPath) = *arrived.path;
        } else if (m.drop) {
            failed = true;
        }
    } else {
        const std::string& id = *m.mediaId;
        const std::int64_t total = *m.chunkTotal, index = m.chunkIndex.value_or(0);
        const bool voiceFile = m.voice && !m.imageB64;
        if (m.msgUid && *m.msgUid != id) co_return;
        if (total > kSlicesMost || index < 0 || index >= total) co_return;
        if (total > (voiceFile ? kVoiceSlicesMost : kMediaSlicesMost)) co_return;
        if (auto owner = co_await db.mediaChunkSender(id); owner && *owner != f.sender) co_return;
        if (filing_.contains(id)) co_return;
        if (co_await db.goneFrom(goneKeyOf, id) || co_await db.messageFrom(id, f.sender, m.groupId)) {
            if (index == 0) co_await receipt(id);
            co_await db.dropMediaWant(id);
            co_await db.dropMediaChunks(id, f.sender);
            co_return;
        }
        const std::optional<std::int64_t> burn =
            m.burnSeconds && *m.burnSeconds >= 1 ? m.burnSeconds : std::nullopt;
        std::string slice = m.imageB64 ? *m.imageB64 : m.fileB64.value_or("");
        auto putting = db.putMediaChunk(id, index, std::move(slice), total, burn, f.sender, m.groupId);
        const std::int64_t held = co_await std::move(putting);
        // The chat shows how much of the file is here (not for voice notes and GIFs).
        MediaProgress& progress = state_.fileDrops().mediaProgress();
        const std::string progressKey = db.container().chatKey(m.groupId ? *m.groupId : f.sender);
        if (held < total) {
            if (oneToOne && fromOther) co_await db.noteMediaWant(id, f.sender, total, m.canResend);
            auto trimming = db.trimUnfinishedMedia(filing_);
            const std::set<std::string> trimmed = co_await std::move(trimming);
            if (trimmed.contains(id)) progress.incomingDone(progressKey);
            else if (!m.voice && !m.gif) progress.incomingUpdate(progressKey, held, total, id, 0);
            co_return;
        }
        if (burnedWhileSealed) {
            co_await db.dropMediaChunks(id);
            co_await db.dropMediaWant(id);
            progress.incomingDone(progressKey);
            co_return;
        }
        trace("media slices whole (" + std::to_string(total) + ")");
        if (filing_.contains(id)) co_return;
        claim(f, id);
        slicedId = id;
        slicedBurn = co_await db.mediaChunkBurn(id);
        if (m.pvImg) {
            co_await db.dropMediaWant(id);
            co_await db.dropMediaChunks(id);
            progress.incomingDone(progressKey);
            release(f);
            co_return;
        }
        try {
            const std::string dir = co_await db.container().mediaDir();
            std::string path = m.fileName ? receivedFilePath(*m.fileName, dir) : receivedImagePath(dir);
            VeskDb* source = &db;
            SliceSource slices = [source, id](std::int64_t i) { return source->mediaChunkSlice(id, i); };
            auto joining = saveSlices(path, total, std::move(slices));
            path = co_await std::move(joining);
            (m.fileName ? filePath : mediaPath) = path;
        } catch (const std::exception& e) {
            trace(std::string("recv: chunked media not saved: ") + e.what());
            failed = true;
        }
        co_await db.dropMediaWant(id);
        progress.incomingDone(progressKey);
    }

    if (!sliced) {
        if (m.imageB64 && !m.imageB64->empty()) {
            try {
                auto bytes = fromBase64(*m.imageB64);
                if (!bytes) throw std::runtime_error("not Base64");
                std::string dir = co_await db.container().mediaDir();
                auto saving = saveMediaBytes(std::move(*bytes), std::move(dir));
                mediaPath = co_await std::move(saving);
            } catch (const std::exception& e) {
                trace(std::string("recv: image not saved: ") + e.what());
                failed = true;
            }
        }
        if (m.fileB64 && !m.fileB64->empty()) {
            try {
                auto bytes = fromBase64(*m.fileB64);
                if (!bytes) throw std::runtime_error("not Base64");
                std::string dir = co_await db.container().mediaDir();
                auto saving = saveFileBytes(std::move(*bytes), m.fileName.value_or("file"), std::move(dir));
                filePath = co_await std::move(saving);
            } catch (const std::exception& e) {
                trace(std::string("recv: file not saved: ") + e.what());
                failed = true;
            }
        }
    }

    std::string text = m.text;
    if (failed) text = blank(text) ? kAttachmentNotSaved : text + "\n" + kAttachmentNotSaved;
    if (!m.msgUid && blank(text) && !mediaPath && !filePath && !m.poll && !m.preview && !m.sticker) {
        if (m.senderAvatar) co_await db.setContactAvatar(f.sender, m.senderAvatar);
        if (oneToOne) trace("message in: a word with nothing to show");
        release(f);
        co_return;
    }
    if (oneToOne) co_await db.unparkIfArchived(f.sender);

    const std::int64_t now = Clock::current().nowMs();
    const std::int64_t arrived = f.options.arrivedAt.value_or(now);
    std::optional<std::int64_t> joinedAt;
    if (m.groupId) joinedAt = co_await db.groupJoinedAt(*m.groupId);
    const std::int64_t written = wire::writtenAtOf(m.writtenAt, arrived, f.options.reached, joinedAt,
                                                   f.options.wrappedAt);
    const std::int64_t burnSecs = slicedBurn.value_or(m.burnSeconds.value_or(0));
    const bool burns = burnSecs >= 1 && (m.groupId || accepted);

    SaveMessage row;
    row.peerId = f.sender;
    row.direction = "in";
    row.text = text;
    row.uid = m.msgUid;
    row.replyTo = m.replyTo;
    row.groupId = m.groupId;
    row.spoiler = m.spoiler;
    row.secure = m.secure;
    row.voiceDisguised = m.voiceDisguised;
    row.mediaPath = mediaPath;
    row.filePath = filePath;
    row.fileName = m.fileName;
    row.sentAt = arrived;
    row.writtenAt = written;
    if (burns) {
        if (m.msgUid) row.burnSecs = burnSecs;
        else row.burnAt = arrived + burnSecs * 1000;
    }
    {
        auto taking = receive_.voice().takeOpus(f.sender, m, &db);
        co_await std::move(taking);
    }
    co_await db.saveMessage(row);
    if (slicedId) co_await db.dropMediaChunks(*slicedId);
    f.marks.insert(chatMark(f.sender, m.groupId));
    release(f);
    Filed filed;
    filed.accepted = accepted;
    filed.text = text;
    filed.mediaPath = mediaPath;
    filed.filePath = filePath;
    if (burns) filed.burnAt = arrived + burnSecs * 1000;
    if (m.msgUid) {
        co_await receipt(*m.msgUid);
        auto filing = fileEarlyFor(*m.msgUid, f.sender, &db);
        filed.earlyEdit = co_await std::move(filing);
    }
    co_await announce(f, std::move(filed));
}

void AppStateArrivals::refreshListsSoon(bool groups) {
    const bool asked = contactsDue_;
    contactsDue_ = true;
    groupsDue_ = groupsDue_ || groups;
    if (asked) return;
    QTimer::singleShot(0, &state_, [this] {
        const bool withGroups = std::exchange(groupsDue_, false);
        contactsDue_ = false;
        receive_.hooks.refreshContacts();
        if (withGroups) receive_.hooks.refreshGroups();
    });
}

// Tells the user of a saved message: the sender's avatar, the shield for a
// stranger, the unread counts, the chat lines, and the banner and the system
// notification, with the content left out where the chat asks for it.
QCoro::Task<void> AppStateArrivals::announce(Filing& f, Filed filed) {
    VeskDb& db = *f.db;
    const auto& m = f.message;
    const ReceiveHooks& hooks = receive_.hooks;
    const bool oneToOne = !m.groupId;
    const bool accepted = filed.accepted;
    const std::string& text = filed.text;
    if (m.senderAvatar) co_await db.setContactAvatar(f.sender, m.senderAvatar);
    if (oneToOne && !accepted && f.sender != hooks.ownId() && !hooks.isDevId(f.sender))
        runDetached(runShield(f.sender, text, &db));

    const std::string chatKey = oneToOne ? f.sender : "group:" + *m.groupId;
    const bool onScreen = hooks.readingIn ? hooks.readingIn(chatKey, &db)
                                          : hooks.shownChat() == std::optional<std::string>(chatKey);
    const std::string shown = filed.earlyEdit.value_or(text);
    if (!oneToOne) {
        if (onScreen) {
            co_await db.clearGroupUnread(*m.groupId);
        } else {
            co_await db.bumpGroupUnread(*m.groupId);
            if (mentionsMe(shown, hooks.ownId())) co_await db.setGroupMentioned(*m.groupId);
        }
    } else if (onScreen) {
        co_await db.clearUnread(f.sender);
    } else {
        co_await db.bumpUnread(f.sender);
    }
    // A stored frame applied again raises nothing.
    if (f.options.arrivedAt) co_return;
    refreshListsSoon(!oneToOne);

    NoticeFacts facts;
    facts.chat = !oneToOne ? NoticeChat::group : accepted ? NoticeChat::accepted : NoticeChat::stranger;
    facts.sender = f.sender;
    facts.groupId = m.groupId.value_or("");
    facts.text = shown;
    facts.roomSender = looksLikeRoomKey(f.sender);
    facts.devChat = hooks.isDevId(f.sender);
    facts.sticker = m.sticker.has_value();
    facts.poll = m.poll && wire::PollSpec::parse(*m.poll).has_value();
    if (m.album) facts.albumCount = m.album->count;
    facts.fileName = m.fileName;
    facts.mediaPath = filed.mediaPath ? filed.mediaPath : filed.filePath;
    std::optional<std::int64_t> avatar;
    if (auto contact = co_await db.getContact(f.sender)) {
        const std::string nickname = rowTextOr(*contact, "nickname");
        if (!nickname.empty()) facts.nickname = nickname;
        avatar = rowIntOr(*contact, "avatar");
    }
    bool quiet = onScreen;
    if (!oneToOne) {
        const std::optional<RowMap> group = co_await db.getGroup(*m.groupId);
        const GroupShots shots = GroupShots::ofRow(group, db.container().quiet());
        if (group && shots.ended) {
            // A message for a group that has ended: its rows go again.
            co_await db.wipeEnded(*m.groupId);
            co_return;
        }
        if (group) facts.groupName = rowTextOr(*group, "name");
        facts.hidden = group && (shots.room || shots.on);
    } else {
        if (accepted && hooks.shotsBlock) {
            auto asking = hooks.shotsBlock(&db, f.sender);
            facts.hidden = co_await std::move(asking);
        }
        quiet = quiet || co_await db.isMuted(f.sender);
    }
    const NoticeLine line = noticeLineOf(facts, noticeWordsNow());

    if (traceWanted()) {
        ArrivalTraceFacts trail;
        trail.sticker = facts.sticker;
        trail.poll = m.poll.has_value();
        trail.media = filed.mediaPath.has_value();
        trail.file = filed.filePath.has_value() || m.fileName.has_value();
        trail.text = text;
        trail.inGroup = !oneToOne;
        trail.fromAccepted = accepted;
        trail.chatOnScreen = onScreen;
        trail.toastShown = !quiet;
        trace(arrivalTraceLine(trail));
    }
    if (quiet) co_return;
    if (oneToOne) {
        auto asking = supportOf(f.sender, m, &db, accepted);
        const SupportStatus support = co_await std::move(asking);
        if (support.on) {
            auto ringing = ringSupport(f.sender, &db, support.fresh, accepted, line.body, m.msgUid.value_or(""),
                                       line.title);
            co_await std::move(ringing);
            co_return;
        }
    }
    const bool vault = f.route == RouteTo::vault;
    if (vault) {
        // Only the open vault's chats are told of, and their notifications go when it closes.
        if (f.db != openVault()) co_return;
        state_.session().vaultNotifTags.insert(chatKey);
    }
    BannerNote note;
    note.chat = chatKey;
    note.title = line.title;
    note.text = line.body;
    note.avatarPeer = line.openPeer;
    if (oneToOne) note.avatar = avatar;
    note.group = !oneToOne;
    const bool bannerShown = hooks.banner && hooks.banner(note, vault, line.request);
    if (!hooks.notify) co_return;
    MessageNotice notice;
    notice.body = line.body;
    notice.burnAt = filed.burnAt;
    notice.msgUid = m.msgUid;
    notice.db = &db;
    notice.chat = chatKey;
    notice.request = line.request;
    notice.silent = bannerShown || m.silent;
    notice.title = line.title;
    auto notifying = hooks.notify(std::move(notice));
    co_await std::move(notifying);
}

}  // namespace zenfa
