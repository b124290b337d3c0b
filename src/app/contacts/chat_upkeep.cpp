#include "app/contacts/chat_upkeep.h"

#include <exception>
#include <regex>

#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/session/session.h"
#include "core/runtime/trace.h"

namespace zenfa {

bool introIdShaped(const std::string& id) {
    static const std::regex shape("^[a-z]{1,16}-[a-z]{1,16}-[a-z]{1,16}$|^[0-9a-f]{16}$");
    return std::regex_match(id, shape);
}

void ChatUpkeep::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

QCoro::Task<> ChatUpkeep::archive(std::string peer, bool on) {
    auto session = hooks_.session();
    co_await session->setArchived(peer, on);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
}

QCoro::Task<> ChatUpkeep::mute(std::string peer, bool on) {
    auto session = hooks_.session();
    co_await session->setMuted(peer, on);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
}

QCoro::Task<> ChatUpkeep::deleteConversation(std::string peer) {
    auto session = hooks_.session();
    if (hooks_.dropChatDraft) hooks_.dropChatDraft(peer);
    std::set<std::string> keys;
    if (hooks_.hellosKeysOf) keys = co_await hooks_.hellosKeysOf(peer);
    std::set<std::string> tags;
    if (!quiet()) {
        try {
            tags = co_await session->notifTagsOf(peer);
        } catch (const std::exception& e) {
            note("delete: tags not read (" + exceptionTypeName(e) + ")");
        }
    }
    if (hooks_.forgetDevices) co_await hooks_.forgetDevices(peer);
    VeskDb& db = session->ofPeer(peer);
    co_await session->deleteConversation(peer);
    if (!quiet() && hooks_.clearNotifications) hooks_.clearNotifications(peer, tags);
    try {
        if (hooks_.dropPhotosOf) co_await hooks_.dropPhotosOf(db, peer);
    } catch (const std::exception& e) {
        note("photo: not dropped with the chat (" + exceptionTypeName(e) + ")");
    }
    if (hooks_.photoSweep) hooks_.photoSweep();
    if (hooks_.forgetPairSeen) hooks_.forgetPairSeen(peer);
    if (hooks_.dropHellos) co_await hooks_.dropHellos(std::move(keys));
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
    if (hooks_.notify) hooks_.notify();
    if (hooks_.ownPass) hooks_.ownPass();
}

QCoro::Task<std::optional<wire::IntroFrame>> ChatUpkeep::introCardFor(std::string peer, std::optional<std::string> text) {
    if (isDevId(peer)) co_return std::nullopt;
    const bool held = co_await hooks_.keyHeld(peer);
    if (held) co_return std::nullopt;
    VeskDb& db = hooks_.ownerOf(peer);
    const std::optional<RowMap> row = co_await db.getContact(peer);
    if (!row || rowInt(*row, "accepted") != 1) co_return std::nullopt;
    std::string key = rowTextOr(*row, "xpub");
    if (key.empty() && hooks_.peerXPubOf) {
        const std::optional<std::string> sessionKey = co_await hooks_.peerXPubOf(peer);
        key = sessionKey.value_or("");
    }
    if (key.empty()) co_return std::nullopt;
    wire::IntroFrame card;
    card.id = peer;
    card.onion = rowTextOr(*row, "onion");
    card.xPub = key;
    card.avatar = rowIntOr(*row, "avatar");
    if (rowInt(*row, "back_paired") != 1 && hooks_.peerFcFor) {
        auto fc = co_await hooks_.peerFcFor(peer);
        if (fc && !fc->empty()) card.firstContact = fc;
    }
    if (text && !text->empty()) card.name = text;
    co_return card;
}

QCoro::Task<IntroSent> ChatUpkeep::introduce(std::string first, std::string second, std::string text) {
    if (quiet()) co_return IntroSent{};
    const bool firstBlocked = co_await hooks_.blockedAnywhere(first);
    const bool secondBlocked = co_await hooks_.blockedAnywhere(second);
    if (firstBlocked || secondBlocked) co_return IntroSent{};
    const std::optional<std::string> trimmedNote = trimmed(text);
    const auto cardA = co_await introCardFor(first, trimmedNote);
    const auto cardB = co_await introCardFor(second, trimmedNote);
    if (!cardA || !cardB) co_return IntroSent{};
    auto send = [this](std::string peer, wire::IntroFrame card) -> QCoro::Task<bool> {
        try {
            const bool went = co_await hooks_.sendIntro(peer, std::move(card));
            co_return went;
        } catch (const std::exception& e) {
            note("intro to " + peer + " failed: " + e.what());
        }
        co_return false;
    };
    // Both cards go out together.
    auto toFirst = send(first, *cardB);
    auto toSecond = send(second, *cardA);
    IntroSent sent;
    sent.toFirst = co_await std::move(toFirst);
    sent.toSecond = co_await std::move(toSecond);
    note("intro: " + first + "<->" + second + " first=" + (sent.toFirst ? "true" : "false") +
         " second=" + (sent.toSecond ? "true" : "false"));
    co_return sent;
}

QCoro::Task<> ChatUpkeep::applyIntro(std::string sender, wire::IntroFrame frame, VeskDb& db, std::int64_t at) {
    const bool accepted = co_await db.isAccepted(sender);
    if (!accepted || (hooks_.acceptIntros && !hooks_.acceptIntros(db))) co_return;
    const std::string own = hooks_.ownId ? hooks_.ownId() : std::string();
    if (frame.id == own || frame.id == sender || !introIdShaped(frame.id)) co_return;
    if (hooks_.devCardClaim && hooks_.devCardClaim(frame)) co_return;
    const bool keyBlocked = co_await hooks_.keyBlockedHere(frame.xPub);
    if (keyBlocked) co_return;
    const bool everyday = hooks_.isEveryday(db);
    if (everyday && hooks_.routesEveryday && !hooks_.routesEveryday(frame.id)) co_return;
    std::string id = frame.id;
    if (hooks_.seatOf) {
        const auto seat = co_await hooks_.seatOf(db, frame.id, frame.xPub);
        if (seat) id = *seat;
    }
    const bool known = co_await db.isAccepted(id);
    if (known) co_return;
    const bool blockedHere = co_await db.isBlocked(id);
    if (blockedHere) co_return;
    if (!everyday && hooks_.everyday && hooks_.everyday()) {
        const bool blockedEveryday = co_await hooks_.everyday()->isBlocked(id);
        if (blockedEveryday) co_return;
    }
    co_await db.upsertContactStub(id, frame.onion, frame.xPub);
    co_await db.addVouch(id, sender, frame.name, at);
    co_await db.unparkIfArchived(id);
    if (frame.avatar) co_await db.setContactAvatar(id, frame.avatar);
    if (everyday) {
        if (hooks_.subscribePeer) co_await hooks_.subscribePeer(id);
    } else if (!frame.xPub.empty() && hooks_.listenHidden) {
        hooks_.listenHidden(frame.xPub, id);
    }
    if (hooks_.wantHeal) hooks_.wantHeal(id);
    if (hooks_.sendBundleCtl) co_await hooks_.sendBundleCtl(id, true);
    note("intro: " + sender + " introduced " + id);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
}

}  // namespace zenfa
