// The vault router's store, memory, routing, sealed inbox and marks.
#include "app/vault/vault_router.h"

#include <algorithm>
#include <sodium.h>

#include "app/engine/vesk_engine.h"
#include "core/runtime/clock.h"

namespace zenfa::vault {

namespace {

constexpr std::int64_t kListenAfterBlockMs = 1'296'000'000;  // 15 days
constexpr std::int64_t kMaxNotes = 2'000;
constexpr std::size_t kProtectedEnds = 500;
constexpr const char* kTagKey = "inbox_tag";

std::int64_t nowMs() { return Clock::current().nowMs(); }

bool hasMoveList(const Json& card) {
    if (!card.is_object()) return false;
    auto mv = card.find("mv"), bk = card.find("bk");
    return (mv != card.end() && mv->is_array()) || (bk != card.end() && bk->is_array());
}

bool isKeptMark(const Json& card) {
    if (!card.is_object()) return false;
    auto g = card.find("g");
    return g != card.end() && g->is_number_integer() && g->get<std::int64_t>() == 1;
}

std::vector<std::string> textsOf(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& item : list)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

const char* const kKeptCard = "{\"g\":1}";

}  // namespace

std::string markKeyText(const std::string& key) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(key.begin(), key.end(), blank);
    auto end = std::find_if_not(key.rbegin(), key.rend(), blank).base();
    std::string out = begin < end ? std::string(begin, end) : std::string();
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// ---------------------------------------------------------------- records

std::string unsealedText(const Unsealed& r) {
    Json o = Json::object();
    o["f"] = r.from;
    o["w"] = r.wire;
    o["bp"] = r.fromBackPair ? 1 : 0;
    o["at"] = r.at;
    if (r.resend) o["rs"] = 1;
    if (r.keyChanged) o["kc"] = 1;
    if (r.receiptUid) o["rc"] = *r.receiptUid;
    if (r.resendSince) o["rf"] = *r.resendSince;
    if (r.wrappedAt) o["a"] = *r.wrappedAt;
    if (r.blockedUid) o["bd"] = *r.blockedUid;
    if (r.deviceTag) o["dt"] = *r.deviceTag;
    if (r.fromDevice) o["fd"] = 1;
    if (r.reached) {
        o["rl"] = r.reached->first;
        o["rh"] = r.reached->second;
    }
    return dumpJson(o);
}

std::optional<Unsealed> readUnsealed(const std::optional<std::string>& base64) {
    if (!base64) return std::nullopt;
    auto bytes = fromBase64(*base64);
    if (!bytes) return std::nullopt;
    auto json = parseJsonObject(asText(*bytes));
    if (!json) return std::nullopt;
    const Json& o = *json;
    auto f = o.find("f"), w = o.find("w"), at = o.find("at");
    if (f == o.end() || !f->is_string() || w == o.end() || !w->is_string() || at == o.end() ||
        !at->is_number_integer())
        return std::nullopt;
    const auto one = [&](const char* k) {
        auto it = o.find(k);
        return it != o.end() && it->is_number_integer() && it->get<std::int64_t>() == 1;
    };
    const auto integer = [&](const char* k) -> std::optional<std::int64_t> {
        auto it = o.find(k);
        if (it == o.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<std::int64_t>();
    };
    const auto text = [&](const char* k) -> std::optional<std::string> {
        auto it = o.find(k);
        if (it == o.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    Unsealed r;
    r.from = f->get<std::string>();
    r.wire = w->get<std::string>();
    r.at = at->get<std::int64_t>();
    r.fromBackPair = one("bp");
    r.resend = one("rs");
    r.keyChanged = one("kc");
    r.fromDevice = one("fd");
    r.resendSince = integer("rf");
    r.wrappedAt = integer("a");
    r.receiptUid = text("rc");
    r.blockedUid = text("bd");
    r.deviceTag = text("dt");
    auto rl = integer("rl"), rh = integer("rh");
    if (rl && rh && *rh >= *rl) r.reached = std::make_pair(*rl, *rh);
    return r;
}

// ---------------------------------------------------------------- seals

std::optional<std::string> EngineSeal::seal(const std::string& publicKey, const std::string& base64) {
    std::string answer = VeskEngine::instance().vaultSeal(publicKey, base64);
    if (answer.empty() || answer.rfind("error", 0) == 0) return std::nullopt;
    return answer;
}

std::vector<std::optional<std::string>> EngineSeal::openMany(const std::string& privateKey,
                                                             const std::vector<std::string>& sealed) {
    return VeskEngine::instance().vaultOpenMany(privateKey, sealed);
}

// ---------------------------------------------------------------- store

QCoro::Task<DbHandle> SqlRouterStore::db() {
    auto opening = open_();
    DbHandle handle = co_await std::move(opening);
    co_return handle;
}

QCoro::Task<sql::Rows> SqlRouterStore::hidden() {
    auto h = co_await db();
    co_return h->query("SELECT chat_id, kind, card, at FROM hidden_chats");
}

QCoro::Task<void> SqlRouterStore::putHidden(std::string chatId, std::string kind, std::string card, std::int64_t at) {
    auto h = co_await db();
    h->execute("INSERT OR REPLACE INTO hidden_chats (chat_id, kind, card, at) VALUES (?, ?, ?, ?)",
               {chatId, kind, card, at});
}

QCoro::Task<void> SqlRouterStore::deleteHidden(std::string chatId) {
    auto h = co_await db();
    h->execute("DELETE FROM hidden_chats WHERE chat_id = ?", {chatId});
}

QCoro::Task<std::optional<std::string>> SqlRouterStore::meta(std::string k) {
    auto h = co_await db();
    auto row = h->queryOne("SELECT v FROM vault_meta WHERE k = ? LIMIT 1", {k});
    co_return row ? row->optText("v") : std::nullopt;
}

QCoro::Task<void> SqlRouterStore::putMeta(std::string k, std::optional<std::string> v) {
    auto h = co_await db();
    if (!v) h->execute("DELETE FROM vault_meta WHERE k = ?", {k});
    else h->execute("INSERT OR REPLACE INTO vault_meta (k, v) VALUES (?, ?)", {k, *v});
}

QCoro::Task<void> SqlRouterStore::inboxAdd(std::optional<std::string> uid, std::optional<std::int64_t> part,
                                           Bytes sealed, std::int64_t at) {
    auto h = co_await db();
    h->execute("INSERT INTO vault_inbox (uid, part, sealed, at) VALUES (?, ?, ?, ?)",
               {sql::Value(uid), sql::Value(part), sql::Value(std::move(sealed)), at});
}

QCoro::Task<bool> SqlRouterStore::inboxHas(std::string uid, std::optional<std::int64_t> part) {
    auto h = co_await db();
    if (part)
        co_return h->queryOne("SELECT 1 FROM vault_inbox WHERE uid = ? AND part = ? LIMIT 1", {uid, *part}).has_value();
    co_return h->queryOne("SELECT 1 FROM vault_inbox WHERE uid = ? AND part IS NULL LIMIT 1", {uid}).has_value();
}

QCoro::Task<std::int64_t> SqlRouterStore::inboxParts(std::string uid) {
    auto h = co_await db();
    co_return h->scalar("SELECT COUNT(DISTINCT part) c FROM vault_inbox WHERE uid = ? AND part >= 0", {uid}).asInt();
}

QCoro::Task<std::int64_t> SqlRouterStore::inboxCount() {
    auto h = co_await db();
    co_return h->scalar("SELECT COUNT(*) c FROM vault_inbox").asInt();
}

QCoro::Task<std::vector<InboxSize>> SqlRouterStore::inboxSizes() {
    auto h = co_await db();
    std::vector<InboxSize> out;
    for (const auto& row : h->query("SELECT id, length(sealed) n, part FROM vault_inbox ORDER BY id ASC"))
        out.push_back({row.integer("id"), row.integer("n"), row.optInt("part")});
    co_return out;
}

QCoro::Task<sql::Rows> SqlRouterStore::inboxOldest(std::int64_t after) {
    auto h = co_await db();
    co_return h->query("SELECT id, uid, part, sealed, at FROM vault_inbox WHERE id > ? ORDER BY id ASC LIMIT 24",
                       {after});
}

QCoro::Task<void> SqlRouterStore::inboxDelete(std::int64_t id) {
    auto h = co_await db();
    h->execute("DELETE FROM vault_inbox WHERE id = ?", {id});
}

QCoro::Task<void> SqlRouterStore::inboxClear() {
    auto h = co_await db();
    h->execute("DELETE FROM vault_inbox");
}

std::shared_ptr<SqlRouterStore> storeOver(VeskDb& db) {
    return std::make_shared<SqlRouterStore>([&db]() { return db.open(); });
}

QCoro::Task<std::optional<std::string>> sealKeyIn(SqlRouterStore& store) {
    auto reading = store.meta("priv");
    co_return co_await std::move(reading);
}

// ---------------------------------------------------------------- router

VaultRouter::VaultRouter(std::shared_ptr<SqlRouterStore> store, std::shared_ptr<VaultSeal> sealer)
    : store_(std::move(store)), sealer_(std::move(sealer)) {}

QCoro::Task<void> VaultRouter::load() {
    auto reading = store_->hidden();
    sql::Rows rows = co_await std::move(reading);
    std::map<std::string, RouterCard> peers;
    std::map<std::string, std::vector<RouterCard>> groups;
    std::set<std::string> gonePeers, goneGroups, keyMarks, goneKeyMarks, tombs, goneTombs;
    std::vector<PendingMove> pending;
    for (const auto& row : rows) {
        const std::string id = row.text("chat_id");
        const std::string kind = row.text("kind");
        const Json card = routerJson(row.optText("card"));
        if ((kind == "peer" || kind == "group") && hasMoveList(card)) {
            PendingMove move;
            move.chatId = id;
            move.isGroup = kind == "group";
            auto mv = card.find("mv");
            move.hiding = mv != card.end() && mv->is_array();
            move.files = textsOf(move.hiding ? *mv : card.at("bk"));
            pending.push_back(std::move(move));
        }
        if (kind == "peer") {
            if (auto c = RouterCard::fromJson(card, id)) peers[id] = std::move(*c);
        } else if (kind == "group") {
            std::vector<RouterCard> members;
            if (card.is_object())
                if (auto m = card.find("m"); m != card.end() && m->is_array())
                    for (const auto& item : *m)
                        if (auto c = RouterCard::fromJson(item)) members.push_back(std::move(*c));
            groups[id] = std::move(members);
        } else if (kind == "gone") {
            (isKeptMark(card) ? goneGroups : gonePeers).insert(id);
        } else if (kind == "key") {
            std::string key = id.size() > 4 ? id.substr(4) : std::string();
            keyMarks.insert(key);
            if (isKeptMark(card)) goneKeyMarks.insert(key);
        } else if (kind == "tomb") {
            std::string peer = id.size() > 5 ? id.substr(5) : std::string();
            tombs.insert(peer);
            if (isKeptMark(card)) goneTombs.insert(peer);
        }
    }
    auto pubReading = store_->meta("pub");
    auto pub = co_await std::move(pubReading);
    auto counting = store_->inboxCount();
    auto inbox = co_await std::move(counting);

    std::map<std::string, RouterCard> members;
    for (const auto& [group, cards] : groups)
        for (const auto& card : cards) members.emplace(card.id, card);
    peers_ = std::move(peers);
    groups_ = std::move(groups);
    members_ = std::move(members);
    gonePeers_ = std::move(gonePeers);
    goneGroups_ = std::move(goneGroups);
    keyMarks_ = std::move(keyMarks);
    goneKeyMarks_ = std::move(goneKeyMarks);
    tombs_ = std::move(tombs);
    goneTombs_ = std::move(goneTombs);
    pendingMoves_ = std::move(pending);
    publicKey_ = std::move(pub);
    if (inbox > 0) sealedWaiting_ = true;
    loaded_ = true;
}

QCoro::Task<void> VaultRouter::recard(std::map<std::string, std::pair<std::string, std::string>> cards) {
    auto reading = store_->hidden();
    sql::Rows rows = co_await std::move(reading);
    std::map<std::string, const sql::Row*> current;
    for (const auto& row : rows) current.emplace(row.text("chat_id"), &row);
    const std::int64_t now = nowMs();
    for (const auto& [id, entry] : cards) {
        const auto& [kind, card] = entry;
        auto it = current.find(id);
        std::int64_t at = now;
        if (it != current.end()) {
            const sql::Row& row = *it->second;
            const Json old = routerJson(row.optText("card"));
            if (old.is_object() && (old.contains("mv") || old.contains("bk"))) continue;
            if (row.text("kind") == kind && row.text("card") == card) continue;
            if (row.text("kind") == kind) at = row.integer("at");
        }
        auto writing = store_->putHidden(id, kind, card, at);
        co_await std::move(writing);
    }
    for (const auto& [id, entry] : cards) {
        if (entry.first != "group") continue;
        const Json group = routerJson(entry.second);
        if (!group.is_object() || !group.contains("m") || !group["m"].is_array()) continue;
        for (const auto& member : group["m"]) {
            auto card = RouterCard::fromJson(member);
            if (!card) continue;
            auto it = current.find(card->id);
            if (it == current.end() || it->second->text("kind") != "gone") continue;
            if (isKeptMark(routerJson(it->second->optText("card")))) continue;
            auto deleting = store_->deleteHidden(card->id);
            co_await std::move(deleting);
        }
    }
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::unlist(std::vector<std::string> ids) {
    for (const auto& id : ids) {
        auto deleting = store_->deleteHidden(id);
        co_await std::move(deleting);
    }
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::flag(std::string chatId, std::optional<std::string> key, std::vector<std::string> value) {
    auto reading = store_->hidden();
    sql::Rows rows = co_await std::move(reading);
    for (const auto& row : rows) {
        if (row.text("chat_id") != chatId) continue;
        Json card = routerJson(row.optText("card"));
        if (card.is_object()) {
            card.erase("mv");
            card.erase("bk");
            if (key) card[*key] = value;
            auto writing = store_->putHidden(chatId, row.text("kind"), dumpJson(card), row.integer("at"));
            co_await std::move(writing);
        }
        break;
    }
    auto loading = load();
    co_await std::move(loading);
}

std::optional<RouterCard> VaultRouter::cardOf(const std::string& id) const {
    if (auto it = peers_.find(id); it != peers_.end()) return it->second;
    if (auto it = members_.find(id); it != members_.end()) return it->second;
    return std::nullopt;
}

bool VaultRouter::blocks(const std::string& id) const {
    auto card = cardOf(id);
    return card && card->blocked;
}

bool VaultRouter::keeps(const std::string& id) const {
    return peers_.count(id) || members_.count(id) || gonePeers_.count(id);
}

std::set<std::string> VaultRouter::ids() const {
    std::set<std::string> out(gonePeers_);
    for (const auto& [id, card] : peers_) out.insert(id);
    for (const auto& [id, card] : members_) out.insert(id);
    return out;
}

std::vector<VaultRouter::HiddenChat> VaultRouter::hiddenChats() const {
    std::vector<HiddenChat> out;
    for (const auto& [id, card] : peers_) out.emplace_back(id, false);
    for (const auto& [id, cards] : groups_) out.emplace_back(id, true);
    return out;
}

std::map<std::string, HiddenDevices> VaultRouter::hiddenDevices() const {
    std::map<std::string, HiddenDevices> out;
    for (const auto& [id, card] : peers_)
        if (card.devices) out.emplace(id, *card.devices);
    return out;
}

std::optional<std::string> VaultRouter::hiddenByIdentity(const std::string& identityKey) const {
    for (const auto& [id, card] : peers_)
        if (card.devices && card.devices->identityKey == identityKey) return id;
    return std::nullopt;
}

bool VaultRouter::hidesKey(const std::string& key) const {
    if (key.empty()) return false;
    for (const auto& [id, card] : members_)
        if (card.xpub == key) return true;
    for (const auto& [id, card] : peers_)
        if (card.xpub == key) return true;
    return false;
}

std::map<std::string, std::string> VaultRouter::listenFor() const {
    const std::int64_t since = nowMs() - kListenAfterBlockMs;
    std::map<std::string, std::string> out;
    const auto take = [&](const RouterCard& card) {
        if (card.xpub.empty()) return;
        if (card.blocked && card.blockFrom && *card.blockFrom <= since) return;
        out[card.xpub] = card.id;
    };
    for (const auto& [id, card] : members_) take(card);
    for (const auto& [id, card] : peers_) take(card);
    return out;
}

bool VaultRouter::marksUnread() const {
    for (const auto& [id, card] : peers_)
        if (!card.vkStated) return true;
    for (const auto& [id, card] : members_)
        if (!card.vkStated) return true;
    return false;
}

// ---------------------------------------------------------------- routing and the inbox

RouteTo VaultRouter::route(const std::string& peer, const std::optional<std::string>& group,
                           const std::function<bool(const std::string&)>& isHidden, bool open) const {
    const bool inGroup = group && !group->empty();
    if (inGroup ? goneGroups_.count(*group) > 0 : gonePeers_.count(peer) > 0) return RouteTo::dropped;
    const bool known = inGroup ? groups_.count(*group) > 0 : (peers_.count(peer) > 0 || members_.count(peer) > 0);
    if (!known) {
        if (!open || !isHidden) return RouteTo::everyday;
        if (!isHidden(inGroup ? *group : peer)) return RouteTo::everyday;
    }
    return open && !sealedWaiting_ ? RouteTo::vault : RouteTo::sealed;
}

QCoro::Task<std::optional<std::string>> VaultRouter::tagOf(std::optional<std::string> uid, bool make) {
    if (!uid) co_return std::nullopt;
    auto reading = store_->meta(kTagKey);
    auto keyHex = co_await std::move(reading);
    std::optional<Bytes> key = keyHex ? fromHex(*keyHex) : std::nullopt;
    if (!key || key->size() != crypto_generichash_KEYBYTES) {
        // A vault made before uids were tagged: its rows carry them as they are.
        if (!make) co_return uid;
        key = Bytes(crypto_generichash_KEYBYTES);
        randombytes_buf(key->data(), key->size());
        auto writing = store_->putMeta(kTagKey, toHex(*key));
        co_await std::move(writing);
    }
    std::uint8_t out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const std::uint8_t*>(uid->data()), uid->size(), key->data(),
                       key->size());
    sodium_memzero(key->data(), key->size());
    co_return "t:" + toHex(out);
}

QCoro::Task<bool> VaultRouter::seal(Unsealed record, std::optional<std::string> uid, std::optional<std::int64_t> part,
                                    bool keep) {
    if (!publicKey_) co_return false;
    std::string plain = toBase64(asBytes(unsealedText(record)));
    auto sealed = sealer_->seal(*publicKey_, plain);
    sodium_memzero(plain.data(), plain.size());
    if (!sealed) co_return false;
    auto bytes = fromBase64(*sealed);
    if (!bytes) co_return false;
    const std::optional<std::int64_t> rowPart =
        record.blockedUid ? std::optional<std::int64_t>(-1) : keep ? std::optional<std::int64_t>(-2) : part;
    auto tagging = tagOf(uid, true);
    auto tag = co_await std::move(tagging);
    // The record's time stays inside the seal; the row's own column says nothing.
    auto adding = store_->inboxAdd(tag, rowPart, std::move(*bytes), 0);
    co_await std::move(adding);
    ++sealCount_;
    sealedWaiting_ = true;
    auto trimming = trim();
    co_return co_await std::move(trimming);
}

QCoro::Task<bool> VaultRouter::trim() {
    auto reading = store_->inboxSizes();
    auto rows = co_await std::move(reading);
    if (rows.empty()) co_return false;
    if (rows.back().size > kMaxBytes) {
        auto deleting = store_->inboxDelete(rows.back().id);
        co_await std::move(deleting);
        co_return false;
    }
    std::int64_t count = static_cast<std::int64_t>(rows.size());
    std::int64_t bytes = 0;
    for (const auto& r : rows) bytes += r.size;
    const auto over = [&] { return count > kMaxRows || bytes > kMaxBytes; };
    std::vector<const InboxSize*> dropping;
    const auto drop = [&](const InboxSize& r) {
        dropping.push_back(&r);
        --count;
        bytes -= r.size;
    };

    std::int64_t left = std::count_if(rows.begin(), rows.end(), [](const InboxSize& r) { return r.part == -1; });
    for (const auto& r : rows) {
        if (r.part != -1) continue;
        if (!over() && left <= kMaxNotes) break;
        drop(r);
        --left;
    }
    std::vector<const InboxSize*> ends;
    for (const auto& r : rows)
        if (r.part == -2) ends.push_back(&r);
    std::set<const InboxSize*> protectedEnds;
    for (std::size_t i = ends.size() > kProtectedEnds ? ends.size() - kProtectedEnds : 0; i < ends.size(); ++i)
        protectedEnds.insert(ends[i]);
    std::vector<const InboxSize*> order;
    for (const auto& r : rows)
        if (r.part != -1 && !protectedEnds.count(&r)) order.push_back(&r);
    for (const auto* r : ends)
        if (protectedEnds.count(r)) order.push_back(r);
    for (const auto* r : order) {
        if (!over()) break;
        drop(*r);
    }
    for (const auto* r : dropping) {
        auto deleting = store_->inboxDelete(r->id);
        co_await std::move(deleting);
    }
    co_return true;
}

QCoro::Task<bool> VaultRouter::sealedHas(std::string uid, std::optional<std::int64_t> part) {
    auto tagging = tagOf(uid, false);
    auto tag = co_await std::move(tagging);
    auto asking = store_->inboxHas(*tag, part);
    co_return co_await std::move(asking);
}

QCoro::Task<std::int64_t> VaultRouter::sealedParts(std::string uid) {
    auto tagging = tagOf(uid, false);
    auto tag = co_await std::move(tagging);
    auto asking = store_->inboxParts(*tag);
    co_return co_await std::move(asking);
}

QCoro::Task<std::vector<std::pair<std::int64_t, std::optional<Unsealed>>>> VaultRouter::openOldest(
    std::string privateKey, std::int64_t after) {
    const std::int64_t sealsBefore = sealCount_;
    auto reading = store_->inboxOldest(after);
    sql::Rows rows = co_await std::move(reading);
    std::vector<std::pair<std::int64_t, std::optional<Unsealed>>> out;
    if (rows.empty()) {
        if (sealCount_ == sealsBefore) sealedWaiting_ = false;
        co_return out;
    }
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows) texts.push_back(toBase64(row.bytes("sealed")));
    auto opened = sealer_->openMany(privateKey, texts);
    if (opened.size() != rows.size()) throw VaultStateError("vault open: count");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.emplace_back(rows[i].integer("id"), readUnsealed(opened[i]));
        if (opened[i]) sodium_memzero(opened[i]->data(), opened[i]->size());
    }
    co_return out;
}

QCoro::Task<void> VaultRouter::start(std::string publicKey) {
    auto writing = store_->putMeta("pub", publicKey);
    co_await std::move(writing);
    // A new vault gets a new key for the inbox's uid tags.
    Bytes key(crypto_generichash_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    auto keying = store_->putMeta(kTagKey, toHex(key));
    co_await std::move(keying);
    sodium_memzero(key.data(), key.size());
    auto loading = load();
    co_await std::move(loading);
}

// ---------------------------------------------------------------- marks

QCoro::Task<void> VaultRouter::mark(std::string id, std::string kind, bool on) {
    if (on) {
        auto writing = store_->putHidden(id, kind, "{}", nowMs());
        co_await std::move(writing);
    } else {
        auto reading = store_->hidden();
        sql::Rows rows = co_await std::move(reading);
        for (const auto& row : rows) {
            if (row.text("chat_id") != id) continue;
            if (!isKeptMark(routerJson(row.optText("card")))) {
                auto deleting = store_->deleteHidden(id);
                co_await std::move(deleting);
            }
            break;
        }
    }
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::markKey(std::string key, bool on) {
    auto marking = mark("key:" + markKeyText(key), "key", on);
    co_await std::move(marking);
}

QCoro::Task<void> VaultRouter::markTomb(std::string peer, bool on) {
    auto marking = mark("tomb:" + peer, "tomb", on);
    co_await std::move(marking);
}

bool VaultRouter::keyBlocked(const std::string& key) const { return keyMarks_.count(markKeyText(key)) > 0; }

bool VaultRouter::keyBlockedUnseen(const std::string& key, bool vaultOpen) const {
    const std::string k = markKeyText(key);
    if (goneKeyMarks_.count(k)) return true;
    if (vaultOpen) return false;
    return keyMarks_.count(k) > 0;
}

QCoro::Task<void> VaultRouter::remark(std::vector<std::string> keys, std::vector<std::string> tombs) {
    std::map<std::string, std::string> wanted;  // id -> kind
    for (const auto& k : keys) wanted["key:" + markKeyText(k)] = "key";
    for (const auto& t : tombs) wanted["tomb:" + t] = "tomb";
    auto reading = store_->hidden();
    sql::Rows rows = co_await std::move(reading);
    std::set<std::string> stayed;
    for (const auto& row : rows) {
        const std::string kind = row.text("kind");
        if (kind != "key" && kind != "tomb") continue;
        const std::string id = row.text("chat_id");
        const bool kept = isKeptMark(routerJson(row.optText("card")));
        const bool isWanted = wanted.count(id) > 0;
        if (kept) {
            if (!isWanted) stayed.insert(id);  // a kept mark outlives the vault's own list
        } else if (isWanted) {
            stayed.insert(id);
        } else {
            auto deleting = store_->deleteHidden(id);
            co_await std::move(deleting);
        }
    }
    const std::int64_t now = nowMs();
    for (const auto& [id, kind] : wanted) {
        if (stayed.count(id)) continue;
        auto writing = store_->putHidden(id, kind, "{}", now);
        co_await std::move(writing);
    }
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::queueTombGone(std::string peer) {
    auto reading = tombsGone();
    auto list = co_await std::move(reading);
    if (std::find(list.begin(), list.end(), peer) != list.end()) co_return;
    list.push_back(peer);
    auto writing = store_->putMeta("tombs_gone", dumpJson(Json(list)));
    co_await std::move(writing);
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<std::vector<std::string>> VaultRouter::tombsGone() {
    auto reading = store_->meta("tombs_gone");
    auto text = co_await std::move(reading);
    co_return textsOf(routerJson(text));
}

QCoro::Task<void> VaultRouter::clearTombsGone() {
    auto writing = store_->putMeta("tombs_gone", std::nullopt);
    co_await std::move(writing);
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::queueSeatGone(std::string peer, std::string key) {
    auto reading = seatsGone();
    auto list = co_await std::move(reading);
    const auto pair = std::make_pair(peer, key);
    if (std::find(list.begin(), list.end(), pair) != list.end()) co_return;
    list.push_back(pair);
    Json out = Json::array();
    for (const auto& [p, k] : list) out.push_back(Json::array({p, k}));
    auto writing = store_->putMeta("seats_gone", dumpJson(out));
    co_await std::move(writing);
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<std::vector<std::pair<std::string, std::string>>> VaultRouter::seatsGone() {
    auto reading = store_->meta("seats_gone");
    auto text = co_await std::move(reading);
    const Json list = routerJson(text);
    std::vector<std::pair<std::string, std::string>> out;
    if (list.is_array())
        for (const auto& item : list)
            if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string())
                out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
    co_return out;
}

QCoro::Task<void> VaultRouter::clearSeatsGone() {
    auto writing = store_->putMeta("seats_gone", std::nullopt);
    co_await std::move(writing);
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::endKeys() {
    for (const char* k : {"pub", kTagKey}) {
        auto writing = store_->putMeta(k, std::nullopt);
        co_await std::move(writing);
    }
    auto clearing = store_->inboxClear();
    co_await std::move(clearing);
}

QCoro::Task<void> VaultRouter::dropQueues() {
    for (const char* k : {"seats_gone", "tombs_gone"}) {
        auto writing = store_->putMeta(k, std::nullopt);
        co_await std::move(writing);
    }
    sealedWaiting_ = false;
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> VaultRouter::forget() {
    std::set<std::string> forgotten;
    for (const auto& [id, card] : peers_) forgotten.insert(id);
    for (const auto& [group, cards] : groups_)
        for (const auto& card : cards) forgotten.insert(card.id);
    auto reading = store_->hidden();
    sql::Rows rows = co_await std::move(reading);
    const std::int64_t now = nowMs();
    for (const auto& row : rows) {
        if (row.text("kind") != "group") continue;
        auto writing = store_->putHidden(row.text("chat_id"), "gone", kKeptCard, now);
        co_await std::move(writing);
    }
    for (const auto& id : forgotten) {
        auto writing = store_->putHidden(id, "gone", "{}", now);
        co_await std::move(writing);
    }
    auto ending = endKeys();
    co_await std::move(ending);
    for (const auto& row : rows) {
        const std::string kind = row.text("kind");
        if (kind == "key") {
            auto writing = store_->putHidden(row.text("chat_id"), "key", kKeptCard, row.integer("at"));
            co_await std::move(writing);
        } else if (kind == "tomb") {
            auto deleting = store_->deleteHidden(row.text("chat_id"));
            co_await std::move(deleting);
        }
    }
    auto finishing = dropQueues();
    co_await std::move(finishing);
}

QCoro::Task<void> VaultRouter::retire() {
    auto ending = endKeys();
    co_await std::move(ending);
    auto reading = store_->hidden();
    sql::Rows rows = co_await std::move(reading);
    for (const auto& row : rows) {
        const std::string kind = row.text("kind");
        if ((kind == "key" || kind == "tomb") && !isKeptMark(routerJson(row.optText("card")))) {
            auto deleting = store_->deleteHidden(row.text("chat_id"));
            co_await std::move(deleting);
        }
    }
    auto finishing = dropQueues();
    co_await std::move(finishing);
}

}  // namespace zenfa::vault
