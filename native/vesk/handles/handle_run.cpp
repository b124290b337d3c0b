// Public handles over the relays. See docs/handles.md.
#include "handle_run.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "relay_socket.h"
#include "vesk_relay/relay_codec.h"
#include "vesk_relay/relay_list.h"
#include "vesk_relay/relay_message.h"

namespace vesk::relay {
namespace {

constexpr std::size_t kMostInvite = 8 * 1024;
constexpr std::size_t kMostBio = 600;
constexpr std::size_t kMostName = 200;
constexpr int kMostRecords = 500;
constexpr std::string_view kSignLabel = "zenfa handle v1";

std::int64_t nowSec() { return static_cast<std::int64_t>(std::time(nullptr)); }

struct Shared {
    std::mutex mu;
    std::string list;
    HandleTimes times;
    std::function<HandleRoute()> route;
    HandleSigner signer;
    Net net;
    ~Shared() { net.stop(); }
};

Shared& shared() {
    static Shared s;
    return s;
}

void putField(std::vector<std::uint8_t>& out, std::string_view field) {
    const auto n = static_cast<std::uint32_t>(field.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), field.begin(), field.end());
}

// One round with every relay of the list over connections of its own: a
// question about some tags, and, when asked, one record to store.
struct Round : std::enable_shared_from_this<Round> {
    std::vector<RelayEndpoint> endpoints;
    std::vector<std::shared_ptr<Socket>> sockets;
    std::vector<bool> opened, done;  // per relay: up; answered the question or gone
    HandleRoute route;
    std::chrono::milliseconds wait{};
    std::vector<std::string> tags;
    std::string tag, sub;  // the handle's own tag (records made here carry it)
    std::vector<std::pair<std::string, HandleRecord>> records;
    std::set<std::string> seen;
    // The record of an event for the question, or nothing.
    std::function<std::optional<HandleRecord>(const Event&)> read;
    int eose = 0;
    std::string publishedId;
    bool accepted = false;
    int refusals = 0;
    std::string refusal;
    bool ended = false;
    std::mutex mu;
    std::condition_variable changed;

    void start() {
        std::lock_guard lock(mu);
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            std::weak_ptr<Round> weak = weak_from_this();
            SocketHandlers h;
            h.opened = [weak, i] {
                if (auto r = weak.lock()) r->onOpened(i);
            };
            h.message = [weak, i](std::string text, bool) {
                if (auto r = weak.lock()) r->onMessage(i, text);
            };
            h.closed = [weak, i](std::string) {
                if (auto r = weak.lock()) r->onClosed(i);
            };
            SocketLimits limits;
            limits.connect = wait;
            SocketRoute via;
            if (route.throughTor) {
                via.socksPort = route.socksPort;
                via.isolation = "handle " + endpoints[i].url;
            }
            sockets[i] = shared().net.open(endpoints[i], std::move(h), limits, via);
        }
    }

    void ask(std::size_t i) {  // under mu
        Filter f;
        f.kinds = {kHandleKind};
        f.pTags = tags;
        f.limit = kMostRecords;
        sockets[i]->send(reqMessage(sub, {f}));
    }

    void onOpened(std::size_t i) {
        std::lock_guard lock(mu);
        if (ended || !sockets[i] || opened[i]) return;
        opened[i] = true;
        ask(i);
    }

    void onClosed(std::size_t i) {
        std::lock_guard lock(mu);
        opened[i] = false;
        done[i] = true;
        sockets[i].reset();
        changed.notify_all();
    }

    void onMessage(std::size_t i, const std::string& text) {
        auto msg = parseRelayMessage(text);
        if (!msg) return;
        std::lock_guard lock(mu);
        if (ended) return;
        if (msg->kind == RelayMessage::Kind::Eose && msg->subscription == sub) {
            if (!done[i]) ++eose;
            done[i] = true;
        } else if (msg->kind == RelayMessage::Kind::Closed && msg->subscription == sub) {
            done[i] = true;
        } else if (msg->kind == RelayMessage::Kind::Event && msg->subscription == sub) {
            const Event& e = msg->event;
            if (seen.count(e.id) || records.size() >= static_cast<std::size_t>(kMostRecords) * endpoints.size())
                return;
            if (auto r = read(e)) {
                seen.insert(e.id);
                records.emplace_back(e.id, std::move(*r));
            }
        } else if (msg->kind == RelayMessage::Kind::Ok && msg->eventId == publishedId && !publishedId.empty()) {
            if (msg->accepted) accepted = true;
            else {
                ++refusals;
                refusal = msg->text;
            }
        }
        changed.notify_all();
    }

    bool allAnswered() const {
        return std::all_of(done.begin(), done.end(), [](bool d) { return d; });
    }

    // Waits until every relay answered the question or went; false when none answered.
    bool question() {
        std::unique_lock lock(mu);
        changed.wait_for(lock, wait, [&] { return allAnswered(); });
        return eose > 0;
    }

    // Asks again on the open connections (after a record was stored).
    bool questionAgain() {
        std::unique_lock lock(mu);
        std::array<std::uint8_t, 8> id{};
        randombytes_buf(id.data(), id.size());
        sub = toHex(id.data(), id.size());
        eose = 0;
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            done[i] = !opened[i];
            if (opened[i]) ask(i);
        }
        changed.wait_for(lock, wait, [&] { return allAnswered(); });
        return eose > 0;
    }

    // Sends the event to every open relay; true when one stored it.
    bool store(const Event& e) {
        std::unique_lock lock(mu);
        publishedId = e.id;
        int open = 0;
        for (std::size_t i = 0; i < sockets.size(); ++i)
            if (opened[i] && sockets[i]) {
                sockets[i]->send(eventMessage(e));
                ++open;
            }
        changed.wait_for(lock, wait, [&] { return accepted || refusals >= open; });
        return accepted;
    }

    void end() {
        std::vector<std::shared_ptr<Socket>> gone;
        {
            std::lock_guard lock(mu);
            ended = true;
            gone.swap(sockets);
        }
        for (auto& s : gone)
            if (s) s->close();
    }
};

// Ends its round when it goes; a moved-from one ends nothing.
struct RoundEnd {
    std::shared_ptr<Round> round;
    RoundEnd() = default;
    RoundEnd(RoundEnd&& other) noexcept : round(std::move(other.round)) {}
    RoundEnd(const RoundEnd&) = delete;
    RoundEnd& operator=(const RoundEnd&) = delete;
    ~RoundEnd() {
        if (round) round->end();
    }
};

// A round asking for `tags`, or the error text that stops it.
std::shared_ptr<Round> roundFor(std::vector<std::string> tags,
                                std::function<std::optional<HandleRecord>(const Event&)> read, std::string& why) {
    auto round = std::make_shared<Round>();
    std::function<HandleRoute()> route;
    {
        std::lock_guard lock(shared().mu);
        round->wait = shared().times.relayWait;
        route = shared().route;
        for (auto& e : parseRelayList(shared().list))
            if (!e.onion) round->endpoints.push_back(e);
    }
    if (round->endpoints.empty()) {
        why = "error: unreachable: no registry relays are set";
        return nullptr;
    }
    round->route = route ? route() : HandleRoute{};
    if (round->route.throughTor && round->route.socksPort == 0) {
        why = "error: no tor";
        return nullptr;
    }
    round->tags = std::move(tags);
    round->read = std::move(read);
    round->sockets.resize(round->endpoints.size());
    round->opened.assign(round->endpoints.size(), false);
    round->done.assign(round->endpoints.size(), false);
    std::array<std::uint8_t, 8> sub{};
    randombytes_buf(sub.data(), sub.size());
    round->sub = toHex(sub.data(), sub.size());
    round->start();
    return round;
}

// A round for one handle's records.
std::shared_ptr<Round> newRound(std::string_view handle, std::string& why) {
    const std::string h(handle);
    auto round = roundFor({handleTag(h)}, [h](const Event& e) { return readHandleEvent(e, h); }, why);
    if (round) round->tag = handleTag(h);
    return round;
}

const char* kUnreached = "error: unreachable: no registry relay answered";

std::optional<std::string> ownKey() {
    HandleSigner signer;
    {
        std::lock_guard lock(shared().mu);
        signer = shared().signer;
    }
    if (!signer.publicKey) return std::nullopt;
    auto key = signer.publicKey();
    if (!key) return std::nullopt;
    return toHex(key->data(), key->size());
}

bool signRecord(HandleRecord& record) {
    HandleSigner signer;
    {
        std::lock_guard lock(shared().mu);
        signer = shared().signer;
    }
    if (!signer.sign) return false;
    std::array<std::uint8_t, 64> sig{};
    if (!signer.sign(handleSignedBytes(record), sig)) return false;
    record.sig = toHex(sig.data(), sig.size());
    return true;
}

HandleState stateOf(Round& round) {
    std::chrono::seconds ahead;
    {
        std::lock_guard lock(shared().mu);
        ahead = shared().times.ahead;
    }
    std::lock_guard lock(round.mu);
    return foldHandle(round.records, nowSec(), ahead);
}

// Signs and stores a record of the own key, then reads the handle again so
// that a claim that lost a race with another key says so.
std::string storeOwn(Round& round, HandleRecord record, const std::string& key) {
    record.key = key;
    // A new record is dated after every record seen, so that every engine
    // folds it last; a clock far behind those records is refused.
    const std::int64_t now = nowSec();
    std::int64_t newest = 0;
    {
        std::chrono::seconds ahead;
        {
            std::lock_guard lock(shared().mu);
            ahead = shared().times.ahead;
        }
        std::lock_guard lock(round.mu);
        for (const auto& [id, r] : round.records)
            if (r.at <= now + ahead.count()) newest = std::max(newest, r.at);
    }
    record.at = std::max(now, newest + 1);
    if (record.at > now + 60) return "error: clock";
    if (!signRecord(record)) return "error: no identity";
    Event e;
    e.kind = kHandleKind;
    e.createdAt = record.at;
    e.tags = {{"p", round.tag}};
    if (record.op == "listing") e.tags.push_back({"p", handleListingTag()});
    e.content = handleContent(record);
    signWithFreshKey(e);
    // Texts that do not survive the JSON form (broken UTF-8) would make a
    // record nobody can read: such a record is not sent.
    if (!readHandleEvent(e, record.handle)) return "error: refused";
    if (!round.store(e)) {
        std::lock_guard lock(round.mu);
        return round.refusals > 0 ? "error: refused" : "error: no answer from the registry relays";
    }
    {
        std::lock_guard lock(round.mu);
        if (round.seen.insert(e.id).second) round.records.emplace_back(e.id, record);
    }
    if (!round.questionAgain()) return "ok";
    HandleState after = stateOf(round);
    if (record.op == "claim" && after.owner != key) return "error: taken";
    return "ok";
}

bool invitePlain(std::string_view invite) {
    if (invite.rfind("zenfa://share?", 0) != 0 || invite.size() > kMostInvite) return false;
    return std::all_of(invite.begin(), invite.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

void handleRelays(std::string_view list) {
    std::lock_guard lock(shared().mu);
    shared().list = std::string(list);
}

void handleTimes(const HandleTimes& times) {
    std::lock_guard lock(shared().mu);
    shared().times = times;
}

void handleRoute(std::function<HandleRoute()> route) {
    std::lock_guard lock(shared().mu);
    shared().route = std::move(route);
}

void handleSigner(HandleSigner signer) {
    std::lock_guard lock(shared().mu);
    shared().signer = std::move(signer);
}

bool handleShaped(std::string_view handle) {
    if (handle.size() < 3 || handle.size() > 20) return false;
    return std::all_of(handle.begin(), handle.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::string handleTag(std::string_view handle) {
    std::string text = "zenfa handle v1\n" + std::string(handle);
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> h{};
    crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return toHex(h.data(), h.size());
}

std::vector<std::uint8_t> handleSignedBytes(const HandleRecord& r) {
    std::vector<std::uint8_t> out;
    putField(out, kSignLabel);
    putField(out, r.op);
    putField(out, r.handle);
    putField(out, r.key);
    putField(out, std::to_string(r.at));
    putField(out, r.invite);
    putField(out, r.bio);
    putField(out, r.listed ? "1" : "0");
    putField(out, r.name);
    return out;
}

std::string handleContent(const HandleRecord& r) {
    nlohmann::ordered_json j = {{"v", 1},         {"op", r.op},     {"handle", r.handle}, {"key", r.key},
                                {"at", r.at},     {"invite", r.invite}, {"bio", r.bio}, {"listed", r.listed},
                                {"name", r.name}, {"sig", r.sig}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<HandleRecord> readHandleEvent(const Event& e, std::string_view handle) {
    if (e.kind != kHandleKind || e.content.size() > 16 * 1024 || !verifyEvent(e)) return std::nullopt;
    const std::string tag = handleTag(handle);
    bool tagged = false;
    for (const auto& t : e.tags)
        if (t.size() >= 2 && t[0] == "p" && t[1] == tag) tagged = true;
    if (!tagged) return std::nullopt;
    auto j = nlohmann::json::parse(e.content, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto text = [&](const char* k, std::string& out, std::size_t most) {
        auto it = j.find(k);
        if (it == j.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return out.size() <= most;
    };
    HandleRecord r;
    auto v = j.find("v");
    auto at = j.find("at");
    auto listed = j.find("listed");
    if (v == j.end() || *v != 1 || at == j.end() || !at->is_number_integer() || listed == j.end() ||
        !listed->is_boolean())
        return std::nullopt;
    r.at = at->get<std::int64_t>();
    r.listed = listed->get<bool>();
    if (!text("op", r.op, 16) || !text("handle", r.handle, 20) || !text("key", r.key, 64) ||
        !text("invite", r.invite, kMostInvite) || !text("bio", r.bio, kMostBio) || !text("name", r.name, kMostName) ||
        !text("sig", r.sig, 128))
        return std::nullopt;
    if (r.handle != handle || (r.op != "claim" && r.op != "release" && r.op != "listing")) return std::nullopt;
    if (r.op == "claim" && !invitePlain(r.invite)) return std::nullopt;
    if (r.at <= 0 || !isLowerHex(r.key, 64) || !isLowerHex(r.sig, 128)) return std::nullopt;
    auto key = fromHex(r.key);
    auto sig = fromHex(r.sig);
    auto signedBytes = handleSignedBytes(r);
    if (!key || !sig ||
        crypto_sign_verify_detached(sig->data(), signedBytes.data(), signedBytes.size(), key->data()) != 0)
        return std::nullopt;
    return r;
}

HandleState foldHandle(std::vector<std::pair<std::string, HandleRecord>> records, std::int64_t now,
                       std::chrono::seconds ahead) {
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.at, a.second.key, a.first) < std::tie(b.second.at, b.second.key, b.first);
    });
    HandleState s;
    for (const auto& [id, r] : records) {
        if (r.at > now + ahead.count()) continue;
        if (s.owner.empty()) {
            if (r.op != "claim") continue;
            s = HandleState{};
            s.owner = r.key;
        } else if (r.key != s.owner) {
            continue;
        }
        s.at = r.at;
        if (r.op == "claim") {
            s.invite = r.invite;
            s.bio = r.bio;
        } else if (r.op == "listing") {
            s.listed = r.listed;
            s.name = r.name;
        } else {
            s = HandleState{};
        }
    }
    return s;
}

namespace {

// One question to the relays about a handle: the round (kept open for a
// record to store) and what the records say; `why` is set when the relays
// could not be asked or none answered.
struct Asked {
    RoundEnd round;
    HandleState state;
    std::string why;
};

Asked ask(std::string_view handle) {
    Asked asked;
    asked.round.round = newRound(handle, asked.why);
    if (!asked.round.round) return asked;
    if (!asked.round.round->question()) {
        asked.why = kUnreached;
        return asked;
    }
    asked.state = stateOf(*asked.round.round);
    return asked;
}

// The refusal of a call before anything is asked, or nothing.
std::optional<std::string> refusedShape(std::string_view handle) {
    if (sodium_init() < 0) return "error: crypto";
    if (!handleShaped(handle)) return "error: refused";
    return std::nullopt;
}

}  // namespace

std::string handleClaim(std::string_view handle, std::string_view invite, std::string_view bio) {
    if (auto refused = refusedShape(handle)) return *refused;
    if (!invitePlain(invite)) return "error: bad invite";
    if (bio.size() > kMostBio) return "error: refused";
    auto key = ownKey();
    if (!key) return "error: no identity";
    Asked asked = ask(handle);
    if (!asked.why.empty()) return asked.why;
    if (!asked.state.owner.empty() && asked.state.owner != *key) return "error: taken";
    HandleRecord r;
    r.op = "claim";
    r.handle = std::string(handle);
    r.invite = std::string(invite);
    r.bio = std::string(bio);
    r.listed = asked.state.listed;
    r.name = asked.state.name;
    return storeOwn(*asked.round.round, std::move(r), *key);
}

std::string handleRelease(std::string_view handle) {
    if (auto refused = refusedShape(handle)) return *refused;
    auto key = ownKey();
    if (!key) return "error: no identity";
    Asked asked = ask(handle);
    if (!asked.why.empty()) return asked.why;
    if (asked.state.owner.empty()) return "ok";
    if (asked.state.owner != *key) return "error: not yours";
    HandleRecord r;
    r.op = "release";
    r.handle = std::string(handle);
    return storeOwn(*asked.round.round, std::move(r), *key);
}

std::string handleListing(std::string_view handle, std::string_view listed, std::string_view name) {
    if (auto refused = refusedShape(handle)) return *refused;
    if ((listed != "1" && listed != "0") || name.size() > kMostName) return "error: refused";
    auto key = ownKey();
    if (!key) return "error: no identity";
    Asked asked = ask(handle);
    if (!asked.why.empty()) return asked.why;
    if (asked.state.owner != *key) return "error: not yours";
    HandleRecord r;
    r.op = "listing";
    r.handle = std::string(handle);
    r.listed = listed == "1";
    r.name = std::string(name);
    return storeOwn(*asked.round.round, std::move(r), *key);
}

std::string handleCheck(std::string_view handle) {
    if (auto refused = refusedShape(handle)) return *refused;
    auto key = ownKey();
    Asked asked = ask(handle);
    if (!asked.why.empty()) return asked.why;
    return asked.state.owner.empty() || (key && asked.state.owner == *key) ? "free" : "taken";
}

std::string decoyHandleCheck(std::string_view handle) {
    if (auto refused = refusedShape(handle)) return *refused;
    Asked asked = ask(handle);
    if (!asked.why.empty()) return asked.why;
    return asked.state.owner.empty() ? "free" : "taken";
}

std::string handleListingTag() {
    static const std::string tag = [] {
        const std::string label = "zenfa handle listing v1";
        std::array<std::uint8_t, crypto_hash_sha256_BYTES> h{};
        crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(label.data()), label.size());
        return toHex(h.data(), h.size());
    }();
    return tag;
}

std::string handleSearch(std::string_view body) {
    if (sodium_init() < 0) return "error: crypto";
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("q") || !j["q"].is_string()) return "error: status 400";
    std::string q = j["q"].get<std::string>();
    for (char& c : q)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (q.size() < 3 || q.size() > 128) return "error: status 400";
    // Any record whose content names a handle, read for that handle.
    auto anyHandle = [](const Event& e) -> std::optional<HandleRecord> {
        auto c = nlohmann::json::parse(e.content, nullptr, false);
        if (!c.is_object() || !c.contains("handle") || !c["handle"].is_string()) return std::nullopt;
        const std::string h = c["handle"].get<std::string>();
        return handleShaped(h) ? readHandleEvent(e, h) : std::nullopt;
    };
    std::string why;
    RoundEnd listings;
    listings.round = roundFor({handleListingTag()}, anyHandle, why);
    if (!listings.round) return why;
    if (!listings.round->question()) return kUnreached;
    std::set<std::string> handles;
    {
        std::lock_guard lock(listings.round->mu);
        for (const auto& [id, r] : listings.round->records)
            if (r.op == "listing" && r.listed && handles.size() < 200) handles.insert(r.handle);
    }
    listings.round->end();
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    if (!handles.empty()) {
        std::vector<std::string> tags;
        for (const auto& h : handles) tags.push_back(handleTag(h));
        RoundEnd all;
        all.round = roundFor(tags, anyHandle, why);
        if (!all.round) return why;
        if (!all.round->question()) return kUnreached;
        std::map<std::string, std::vector<std::pair<std::string, HandleRecord>>> byHandle;
        {
            std::lock_guard lock(all.round->mu);
            for (const auto& rec : all.round->records) byHandle[rec.second.handle].push_back(rec);
        }
        std::chrono::seconds ahead;
        {
            std::lock_guard lock(shared().mu);
            ahead = shared().times.ahead;
        }
        for (const auto& [h, records] : byHandle) {
            HandleState state = foldHandle(records, nowSec(), ahead);
            if (state.owner.empty() || !state.listed) continue;
            std::string name = state.name;
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (h.find(q) == std::string::npos && name.find(q) == std::string::npos) continue;
            results.push_back({{"handle", h}, {"name", state.name}, {"bio", state.bio}, {"verified", false},
                               {"fp", state.owner.substr(0, 8)}});
            if (results.size() >= 20) break;
        }
    }
    nlohmann::ordered_json answer = {{"results", results}};
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string handleRecordJson(std::string_view address) {
    constexpr std::string_view path = "/.well-known/zenfa.json?name=";
    const std::size_t at = address.find(path);
    if (at == std::string_view::npos) return "error: status 400";
    std::string_view handle = address.substr(at + path.size());
    if (auto refused = refusedShape(handle)) return *refused == "error: refused" ? "error: status 400" : *refused;
    Asked asked = ask(handle);
    if (!asked.why.empty()) return asked.why;
    if (asked.state.owner.empty()) return "error: status 404";
    nlohmann::ordered_json names = nlohmann::ordered_json::object();
    names[std::string(handle)] = asked.state.owner;
    nlohmann::ordered_json j = {{"names", names}, {"invite", asked.state.invite}, {"bio", asked.state.bio}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vesk::relay
