// The data view: routing, the reads over both databases, blocking, and the
// current view of the run.
#include "app/session/session.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace zenfa {

SessionHooks& sessionHooks() {
    static SessionHooks hooks;
    return hooks;
}

namespace {

std::int64_t sortValueOf(const RowMap& row, const std::string& key) {
    auto v = rowIntOr(row, key);
    if (!v && key == "written_at") v = rowIntOr(row, "sent_at");
    return v.value_or(0);
}

// The rows of `db` whose chat the view routes to `db`.
RowList ownedBy(const VeskDb& db, RowList rows, const std::function<VeskDb&(const RowMap&)>& ofRow) {
    std::erase_if(rows, [&](const RowMap& r) { return &ofRow(r) != &db; });
    return rows;
}

}  // namespace

RowList mergeRows(const RowList& first, const RowList& second, const std::string& key,
                  std::optional<std::size_t> limit, bool newestFirst) {
    RowList out;
    const std::size_t cap = limit.value_or(first.size() + second.size());
    std::size_t i = 0, j = 0;
    while ((i < first.size() || j < second.size()) && out.size() < cap) {
        bool takeFirst;
        if (j >= second.size()) {
            takeFirst = true;
        } else if (i >= first.size()) {
            takeFirst = false;
        } else {
            const std::int64_t a = sortValueOf(first[i], key), b = sortValueOf(second[j], key);
            takeFirst = newestFirst ? a >= b : a <= b;
        }
        out.push_back(takeFirst ? first[i++] : second[j++]);
    }
    return out;
}

Session::Session(std::shared_ptr<VeskDb> live) : live_(std::move(live)) {}

Session::Session(std::shared_ptr<VeskDb> live, std::shared_ptr<VeskDb> vault, std::set<std::string> vaultPeople,
                 std::set<std::string> vaultGroups)
    : live_(std::move(live)),
      vault_(std::move(vault)),
      vaultPeople_(std::move(vaultPeople)),
      vaultGroups_(std::move(vaultGroups)) {}

QCoro::Task<std::shared_ptr<const Session>> Session::withVault(std::shared_ptr<VeskDb> base,
                                                               std::shared_ptr<VeskDb> vault) {
    auto readingVault = vault->heldChats();
    HeldChats held = co_await std::move(readingVault);
    std::set<std::string> baseContacts;
    const bool anyRequest =
        std::any_of(held.people.begin(), held.people.end(), [](const auto& p) { return !p.second; });
    if (anyRequest) {
        auto readingBase = base->heldChats();
        HeldChats baseHeld = co_await std::move(readingBase);
        for (const auto& [id, accepted] : baseHeld.people) baseContacts.insert(id);
    }
    std::set<std::string> people;
    for (const auto& [id, accepted] : held.people) {
        if (id.rfind("dev:", 0) == 0) continue;
        if (!accepted && baseContacts.count(id)) continue;
        people.insert(id);
    }
    co_return std::make_shared<const Session>(std::move(base), std::move(vault), std::move(people),
                                              std::move(held.groups));
}

// ---- Routing ----

VeskDb& Session::ofPeer(const std::string& peer) const {
    return vault_ && vaultPeople_.count(peer) ? *vault_ : *live_;
}

VeskDb& Session::ofGroup(const std::string& group) const {
    return vault_ && vaultGroups_.count(group) ? *vault_ : *live_;
}

VeskDb& Session::ofChat(const std::string& chat) const {
    return vault_ && (vaultPeople_.count(chat) || vaultGroups_.count(chat)) ? *vault_ : *live_;
}

VeskDb& Session::ofEither(const std::optional<std::string>& peer, const std::optional<std::string>& group) const {
    if (group && !group->empty()) return ofGroup(*group);
    return ofPeer(peer.value_or(std::string()));
}

QCoro::Task<VeskDb*> Session::ofUid(std::string uid, std::optional<std::string> group,
                                    std::optional<std::string> peer) const {
    if (!vault_) co_return live_.get();
    auto asking = vault_->messageExists(uid);
    if (co_await std::move(asking)) co_return vault_.get();
    if (group && !group->empty()) co_return &ofGroup(*group);
    if (peer) co_return &ofPeer(*peer);
    co_return live_.get();
}

VeskDb& Session::ofMessage(const RowMap& row) const { return ofEither(rowText(row, "peer_id"), rowText(row, "group_id")); }
VeskDb& Session::personRow(const RowMap& row) const { return ofPeer(rowTextOr(row, "vesk_id")); }
VeskDb& Session::groupRow(const RowMap& row) const { return ofGroup(rowTextOr(row, "group_id")); }

QCoro::Task<DbHandle> Session::chatDb(std::string chat) const {
    auto opening = ofChat(chat).open();
    co_return co_await std::move(opening);
}

std::string Session::chatKey(const std::string& chat) const { return ofChat(chat).container().chatKey(chat); }

QCoro::Task<std::string> Session::folderOf(std::string chat) const {
    auto making = ofChat(chat).container().folder("media");
    co_return co_await std::move(making);
}

std::vector<DbHandle> Session::openDbs() const {
    std::vector<DbHandle> out;
    out.push_back(live_->held());
    if (vaultOpen()) out.push_back(vault_->held());
    std::erase(out, nullptr);
    return out;
}

QCoro::Task<DbHandle> Session::settingsDb() const {
    auto opening = live_->open();
    co_return co_await std::move(opening);
}

std::vector<VeskDb*> Session::dbs() const {
    std::vector<VeskDb*> out{live_.get()};
    if (vault_) out.push_back(vault_.get());
    return out;
}

// ---- Reads over both databases ----

template <typename Read>
QCoro::Task<RowList> Session::mergedList(Read read, RowOwner owner, std::string key,
                                         std::optional<std::size_t> limit) const {
    auto readingLive = read(*live_);
    RowList live = co_await std::move(readingLive);
    if (!vault_) co_return live;
    auto readingVault = read(*vault_);
    RowList vault = co_await std::move(readingVault);
    auto of = [this, owner](const RowMap& r) -> VeskDb& { return (this->*owner)(r); };
    co_return mergeRows(ownedBy(*live_, std::move(live), of), ownedBy(*vault_, std::move(vault), of), key, limit);
}

QCoro::Task<RowList> Session::contacts() const {
    return mergedList([](VeskDb& db) { return db.contacts(); }, &Session::personRow, "last_seen");
}

QCoro::Task<RowList> Session::requestsInbox() const {
    return mergedList([](VeskDb& db) { return db.requestsInbox(); }, &Session::personRow, "last_seen");
}

QCoro::Task<std::int64_t> Session::pendingRequestCount() const {
    if (!vault_) {
        auto counting = live_->pendingRequestCount();
        co_return co_await std::move(counting);
    }
    auto reading = requestsInbox();
    RowList inbox = co_await std::move(reading);
    co_return static_cast<std::int64_t>(inbox.size());
}

QCoro::Task<RowList> Session::loadGroups() const {
    return mergedList([](VeskDb& db) { return db.loadGroups(); }, &Session::groupRow, "created_at");
}

QCoro::Task<RowList> Session::savedMessages() const {
    return mergedList([](VeskDb& db) { return db.savedMessages(); }, &Session::ofMessage, "written_at", 500);
}

QCoro::Task<RowList> Session::searchMessages(std::optional<std::string> match, SearchKind kind) const {
    return mergedList([match, kind](VeskDb& db) { return db.searchMessages(match, kind); }, &Session::ofMessage,
                      "written_at", 300);
}

QCoro::Task<std::map<std::string, RowMap>> Session::lastMessages() const {
    auto readingLive = live_->lastMessages();
    auto out = co_await std::move(readingLive);
    if (!vault_) co_return out;
    std::erase_if(out, [this](const auto& e) { return vaultPeople_.count(e.first) > 0; });
    auto readingVault = vault_->lastMessages();
    auto vault = co_await std::move(readingVault);
    for (auto& [peer, row] : vault)
        if (vaultPeople_.count(peer)) out[peer] = std::move(row);
    co_return out;
}

QCoro::Task<std::map<std::string, RowMap>> Session::lastGroupMessages() const {
    auto readingLive = live_->lastGroupMessages();
    auto out = co_await std::move(readingLive);
    if (!vault_) co_return out;
    std::erase_if(out, [this](const auto& e) { return vaultGroups_.count(e.first) > 0; });
    auto readingVault = vault_->lastGroupMessages();
    auto vault = co_await std::move(readingVault);
    for (auto& [group, row] : vault)
        if (vaultGroups_.count(group)) out[group] = std::move(row);
    co_return out;
}

QCoro::Task<std::vector<ChatDraft>> Session::drafts() const {
    auto owned = [this](const VeskDb& db, std::vector<ChatDraft> list) {
        std::erase_if(list, [&](const ChatDraft& d) { return &(d.group ? ofGroup(d.chat) : ofPeer(d.chat)) != &db; });
        return list;
    };
    auto readingLive = live_->drafts();
    auto liveDrafts = co_await std::move(readingLive);
    std::vector<ChatDraft> live = owned(*live_, std::move(liveDrafts));
    if (!vaultOpen()) co_return live;
    auto readingVault = vault_->drafts();
    auto vaultDrafts = co_await std::move(readingVault);
    std::vector<ChatDraft> vault = owned(*vault_, std::move(vaultDrafts));
    live.insert(live.end(), std::make_move_iterator(vault.begin()), std::make_move_iterator(vault.end()));
    std::stable_sort(live.begin(), live.end(),
                     [](const ChatDraft& a, const ChatDraft& b) { return a.draft.updatedAt > b.draft.updatedAt; });
    co_return live;
}

QCoro::Task<RowList> Session::vouchesFor(std::string peer) const {
    auto readingLive = live_->vouchesFor(peer);
    RowList live = co_await std::move(readingLive);
    if (!vault_) co_return live;
    auto readingVault = vault_->vouchesFor(peer);
    RowList vault = co_await std::move(readingVault);
    RowList out;
    std::set<std::string> seen;
    for (auto& row : mergeRows(live, vault, "created_at", std::nullopt, false))
        if (seen.insert(rowTextOr(row, "voucher_id")).second) out.push_back(std::move(row));
    co_return out;
}

QCoro::Task<std::vector<BlockedKey>> Session::blockedKeys() const {
    auto readingLive = live_->blockedKeys();
    auto live = co_await std::move(readingLive);
    if (!vault_) co_return live;
    auto readingVault = vault_->blockedKeys();
    auto vault = co_await std::move(readingVault);
    std::map<std::string, std::int64_t> latest;
    for (const auto* list : {&live, &vault})
        for (const auto& k : *list) {
            auto [it, fresh] = latest.emplace(k.x, k.at);
            if (!fresh && k.at > it->second) it->second = k.at;
        }
    std::vector<BlockedKey> out;
    for (const auto& [x, at] : latest) out.push_back({at, x});
    std::stable_sort(out.begin(), out.end(), [](const BlockedKey& a, const BlockedKey& b) { return a.at > b.at; });
    co_return out;
}

QCoro::Task<std::set<std::string>> Session::blockedIds() const {
    std::set<std::string> out;
    for (VeskDb* db : dbs()) {
        auto reading = db->blockedIds();
        auto ids = co_await std::move(reading);
        out.merge(ids);
    }
    co_return out;
}

QCoro::Task<std::set<std::string>> Session::heldPeers() const {
    std::set<std::string> out;
    for (VeskDb* db : dbs()) {
        auto reading = db->heldPeers();
        auto peers = co_await std::move(reading);
        out.merge(peers);
    }
    co_return out;
}

QCoro::Task<bool> Session::keyBlocked(std::string key) const {
    for (VeskDb* db : dbs()) {
        auto asking = db->keyBlocked(key);
        if (co_await std::move(asking)) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> Session::messageExists(std::string uid) const {
    if (vault_) {
        auto asking = vault_->messageExists(uid);
        if (co_await std::move(asking)) co_return true;
    }
    auto asking = live_->messageExists(uid);
    co_return co_await std::move(asking);
}

QCoro::Task<std::set<std::string>> Session::notifTagsOf(std::string chat) const {
    std::set<std::string> tags;
    auto readingLive = live_->notifTagOf(chat);
    if (auto tag = co_await std::move(readingLive)) tags.insert(*tag);
    if (vaultOpen()) {
        auto readingVault = vault_->notifTagOf(chat);
        if (auto tag = co_await std::move(readingVault)) tags.insert(*tag);
    }
    co_return tags;
}

QCoro::Task<std::optional<std::string>> Session::ringOf(std::int64_t ring, std::string chat) const {
    if (vaultOpen()) {
        auto asking = vault_->ringOf(ring, chat);
        if (auto uid = co_await std::move(asking)) co_return uid;
    }
    auto asking = live_->ringOf(ring, chat);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<std::string>> Session::chatOfNotifTag(std::string tag) const {
    if (vaultOpen()) {
        auto asking = vault_->notifChatOf(tag);
        if (auto chat = co_await std::move(asking)) co_return chat;
    }
    auto asking = live_->notifChatOf(tag);
    co_return co_await std::move(asking);
}

QCoro::Task<std::map<std::string, std::map<std::string, PollVote>>> Session::pollVotesFor(
    std::vector<std::string> pollUids) const {
    auto readingLive = live_->pollVotesFor(pollUids);
    auto out = co_await std::move(readingLive);
    if (!vault_) co_return out;
    auto readingVault = vault_->pollVotesFor(pollUids);
    auto vault = co_await std::move(readingVault);
    for (auto& [uid, votes] : vault) out[uid] = std::move(votes);
    co_return out;
}

QCoro::Task<Reactions> Session::loadReactionsFor(std::vector<std::string> uids) const {
    auto readingLive = live_->loadReactionsFor(uids);
    Reactions out = co_await std::move(readingLive);
    if (!vault_) co_return out;
    auto readingVault = vault_->loadReactionsFor(uids);
    Reactions vault = co_await std::move(readingVault);
    for (auto& [uid, list] : vault) out[uid] = std::move(list);
    co_return out;
}

QCoro::Task<> Session::unblockKey(std::string key) const {
    for (VeskDb* db : dbs()) {
        auto writing = db->unblockKey(key);
        co_await std::move(writing);
    }
}

void Session::forgetRings(const std::optional<std::string>& chat, const std::optional<std::string>& uid) const {
    for (VeskDb* db : dbs()) db->forgetRings(chat, uid);
}

QCoro::Task<> Session::purgeExpiredBurns() const {
    auto reading = blockedIds();
    const std::set<std::string> blocked = co_await std::move(reading);
    for (VeskDb* db : dbs()) {
        auto purging = db->purgeExpiredBurns([blocked] { return blocked; });
        co_await std::move(purging);
    }
}

QCoro::Task<> Session::setBlocked(std::string peer, bool blocked) const {
    VeskDb& home = ofPeer(peer);
    auto writing = home.setBlocked(peer, blocked);
    co_await std::move(writing);
    if (!blocked) co_return;
    for (VeskDb* db : dbs()) {
        if (db == &home) continue;
        try {
            auto lighting = db->lightBurnsFrom(peer);
            co_await std::move(lighting);
            auto dropping = db->dropQueuedTo(peer);
            co_await std::move(dropping);
        } catch (const std::exception&) {
            // The block itself stands; the other side catches up later.
        }
    }
}

void Session::ownTell(const VeskDb& db, const std::string& op, const OwnChat& chat, Json fields) const {
    const auto& note = sessionHooks().ownNote;
    if (!note || &db != live_.get() || !(live_->container() == VeskContainer::everyday)) return;
    note(op, chat, fields);
}

// ---- The current view ----

namespace {

std::shared_ptr<VeskDb>& everydaySlot() {
    static std::shared_ptr<VeskDb> db;
    return db;
}

std::shared_ptr<const Session>& sessionSlot() {
    static std::shared_ptr<const Session> session;
    return session;
}

}  // namespace

std::shared_ptr<VeskDb> everydayDb() {
    auto& slot = everydaySlot();
    if (!slot) setEverydayDb(std::make_shared<VeskDb>(VeskContainer::everyday, documentsFolder()));
    return slot;
}

void setEverydayDb(std::shared_ptr<VeskDb> db) {
    everydaySlot() = std::move(db);
    liveVeskDb() = everydaySlot().get();
}

std::shared_ptr<const Session> currentSession() {
    auto& slot = sessionSlot();
    if (!slot) slot = std::make_shared<const Session>(everydayDb());
    return slot;
}

void setCurrentSession(std::shared_ptr<const Session> session) { sessionSlot() = std::move(session); }

}  // namespace zenfa
