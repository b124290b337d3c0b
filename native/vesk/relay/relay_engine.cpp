// The relay engine: listening channels, the relays of the list with their
// connections, back-off and catch-up, sending with acknowledgement, and the
// inbox that the program polls. One mutex guards all state; network work
// runs on the I/O thread of `Net`.
#include "vesk_relay/relay_engine.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "relay_socket.h"
#include "vesk_relay/relay_crypto.h"
#include "vesk_relay/relay_event.h"
#include "vesk_relay/relay_inbox.h"
#include "vesk_relay/relay_list.h"
#include "vesk_relay/relay_message.h"

namespace vesk::relay {

namespace {

// Regular events with one "p" tag and sealed content, as private messages
// between wallets of throwaway keys look on any relay.
constexpr int kEventKind = 1059;
// The largest frame: a sealed text of the largest padding bucket (98,143
// bytes, with the session's overhead, in Base64) with room for the seal key
// in front.
constexpr std::size_t kMaxFrame = 160 * 1024;
constexpr std::size_t kAddressesPerFilter = 200;
constexpr std::size_t kRememberedIds = 200'000;
constexpr std::size_t kRememberedForeign = 20'000;
// Events kept for relays that have not stored them yet; past this the oldest
// are no longer offered again (another relay holds them, or their send failed).
constexpr std::size_t kMaxOutgoing = 4'000;
constexpr std::size_t kMaxOutgoingBytes = 64u << 20;
constexpr int kCrowdedSecond = 5'000;  // events asked for at once when one second fills a page

std::int64_t nowSec() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
std::chrono::steady_clock::time_point tick() { return std::chrono::steady_clock::now(); }

std::string lowerText(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

struct PeerArg {
    std::string key;  // lower-case hex
    Key32 keyBytes{};
    std::optional<Key32> seed;

    PeerArg() = default;
    PeerArg(const PeerArg&) = default;
    PeerArg& operator=(const PeerArg&) = default;
    ~PeerArg() {
        if (seed) wipe(seed->data(), seed->size());
    }
};

// The lowered copy holds the pairing seed: it is wiped on every way out.
std::optional<PeerArg> parsePeerArg(std::string_view text) {
    std::string lowered = lowerText(text);
    struct WipeOnExit {
        std::string& text;
        ~WipeOnExit() { wipe(text); }
    } wipeLowered{lowered};
    std::string_view rest = lowered;
    PeerArg arg;
    std::size_t dot = rest.find('.');
    std::string_view key = rest.substr(0, dot);
    if (!isLowerHex(key, 64)) return std::nullopt;
    arg.key = std::string(key);
    arg.keyBytes = *key32FromHex(key);
    if (dot != std::string_view::npos) {
        std::string_view seed = rest.substr(dot + 1);
        if (!isLowerHex(seed, 64)) return std::nullopt;
        arg.seed = key32FromHex(seed);
    }
    return arg;
}

// A peer named without a seed takes the seed its pair was given.
void useKnownSeed(std::mutex& mu, const std::map<std::string, Key32>& seeds, int identity, PeerArg& arg) {
    if (arg.seed) return;
    std::lock_guard lock(mu);
    auto found = seeds.find(std::to_string(identity) + ":" + arg.key);
    if (found != seeds.end()) arg.seed = found->second;
}

std::optional<Secret32> secretFromHex(std::string_view hex) {
    auto bytes = key32FromHex(hex);
    if (!bytes) return std::nullopt;
    Secret32 secret(*bytes);
    wipe(bytes->data(), bytes->size());
    return secret;
}

// First-contact frames travel as "seal key|frame" (64 hex digits and "|"):
// at an invite key the program checks the seal key itself; at the profile
// address it takes the frame alone. Hellos ("zhl:...") stay as they are.
void unframe(std::string& plain) {
    if (plain.size() <= 64 || plain[64] != '|') return;
    if (!std::all_of(plain.begin(), plain.begin() + 64, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return;
    plain.erase(0, 65);
}

// A waiting send: answered "ok" by the first relay that stores the event.
struct SendWait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::string answer;
    int outstanding = 0;
    std::string refusal;

    void finish(std::string text) {
        std::lock_guard lock(mu);
        if (done) return;
        done = true;
        answer = std::move(text);
        cv.notify_all();
    }
};

struct Outgoing {
    std::string message;  // the EVENT message
    std::chrono::steady_clock::time_point madeAt;
    std::shared_ptr<SendWait> wait;
};

}  // namespace

struct RelayEngine::Impl {
    struct Channel {
        std::string tag;
        std::string address;
        bool drop = false;
        Secret32 secret;  // content key of a pair, or the drop's secret
        std::int64_t sinceSec = 0;
        std::int64_t lastSeenSec = 0;
        std::string roomPublic;
        std::string resumeKey;
        bool unframe = false;  // frames come as "seal key|frame"; the program takes the frame alone
    };

    // One catch-up, asked for page by page, from the newest events down.
    struct Catchup {
        std::vector<Filter> filters;  // the addresses and the time each starts from
        std::optional<std::int64_t> until;
        bool crowded = false;  // this page asks for every event of the second `until`
        int count = 0;
        std::int64_t oldest = 0;
        int tries = 0;  // times this page was asked for and cut off (CLOSED, or no end in time)
    };

    struct Relay {
        enum class State { Connecting, Open, Waiting, Unreachable };
        RelayEndpoint endpoint;
        State state = State::Waiting;
        std::shared_ptr<Socket> socket;
        std::shared_ptr<Timer> retry;
        std::uint64_t generation = 0;
        int failsInRow = 0;
        std::uint64_t failsTotal = 0;
        bool benched = false;
        std::chrono::steady_clock::time_point retryAt;
        // A connection counts as working (and the failures in a row start
        // again from 0) only after its first end of stored events, or after
        // it stayed up for `provenAfter`: a relay that takes connections and
        // drops them keeps backing off.
        bool proven = false;
        std::shared_ptr<Timer> provenTimer;
        int closedInRow = 0;  // subscriptions the relay closed since its last end of stored events
        std::uint64_t refused = 0;  // events the relay would not store
        bool removed = false;
        int routePort = 0;  // tor's SOCKS port the connection went through; 0 straight
        std::string why;
        std::int64_t ms = 0;
        std::chrono::steady_clock::time_point connectStarted;
        std::set<std::string> liveAddresses;
        bool liveReady = false;
        std::map<std::string, Catchup> catchups;
        std::map<std::uint64_t, Catchup> parked;  // catch-up pages waiting to be asked for again
        std::map<std::string, std::chrono::steady_clock::time_point> sentAt;  // event id -> when it went
        std::set<std::string> pending;                                        // event ids still to be stored
    };

    std::shared_ptr<KeyBook> keys;
    EngineOptions options;
    std::mutex mu;
    std::unique_ptr<Net> net;

    std::vector<std::shared_ptr<Relay>> relays;
    std::map<std::string, Channel> channels;                  // by registry key
    // Pairing seeds by "identity:peer key": a seeded pair's frames go and
    // are listened for at the pair's own addresses, whether or not a caller
    // names the seed again.
    std::map<std::string, Key32> pairSeeds;
    std::unordered_map<std::string, std::string> byAddress;   // address -> registry key
    std::unordered_map<std::string, std::int64_t> resumeAt;   // registry key -> last seen time
    std::map<std::string, Outgoing> outgoing;                 // event id -> event
    std::size_t outgoingBytes = 0;
    std::deque<std::string> outgoingOrder;                    // event ids, oldest first
    Inbox inbox;
    std::unordered_set<std::string> seenIds;
    std::unordered_set<std::string> foreignIds;  // verified, at no channel of ours
    std::deque<std::string> seenOrder;
    std::string mode = "private";
    std::uint64_t subCounter = 0;
    std::uint64_t catchupsDone = 0;
    std::shared_ptr<Timer> sweep;
    struct {
        std::uint64_t badMessage = 0, badEvent = 0, foreign = 0, unreadable = 0, duplicate = 0, inboxFull = 0,
                      notices = 0;
    } counts;
    std::string lastNotice;

    Impl(std::shared_ptr<KeyBook> k, EngineOptions o)
        : keys(std::move(k)), options(o), net(std::make_unique<Net>()), inbox(o.inbox) {
        if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
        std::lock_guard lock(mu);
        scheduleSweep();
    }

    ~Impl() {
        net->stop();
        std::lock_guard lock(mu);
        for (auto& [id, out] : outgoing)
            if (out.wait) out.wait->finish("error: engine stopped");
        for (auto& [peer, seed] : pairSeeds) wipe(seed.data(), seed.size());
    }

    // ---- relays -------------------------------------------------------

    void scheduleSweep() {
        sweep = net->after(std::chrono::seconds(5), [this] {
            std::lock_guard lock(mu);
            dropStaleOutgoing();
            scheduleSweep();
        });
    }

    void forgetOutgoing(const std::string& id) {
        auto it = outgoing.find(id);
        if (it == outgoing.end()) return;
        if (it->second.wait) it->second.wait->finish("error: no relay took it");
        for (auto& relay : relays) {
            relay->pending.erase(id);
            relay->sentAt.erase(id);
        }
        outgoingBytes -= it->second.message.size();
        outgoing.erase(it);
    }

    void dropStaleOutgoing() {
        auto limit = tick() - options.resendWindow;
        while (!outgoingOrder.empty()) {
            auto it = outgoing.find(outgoingOrder.front());
            if (it != outgoing.end() && it->second.madeAt >= limit && outgoing.size() <= kMaxOutgoing &&
                outgoingBytes <= kMaxOutgoingBytes)
                break;
            forgetOutgoing(outgoingOrder.front());
            outgoingOrder.pop_front();
        }
    }

    // Onion relays always go through tor; the others too unless the mode is
    // "balanced". An engine without a Tor side reaches relays straight.
    bool wantsTor(const Relay& relay) const {
        return options.torRoute && (relay.endpoint.onion || mode != "balanced");
    }

    void connect(const std::shared_ptr<Relay>& relay) {
        if (relay->removed || (relay->endpoint.onion && !options.torRoute)) return;
        SocketRoute route;
        if (wantsTor(*relay)) {
            route.socksPort = options.torRoute().socksPort;
            route.isolation = relay->endpoint.url;  // a circuit of its own per relay
            if (route.socksPort == 0) {
                // Nothing leaves in the clear: the relay waits until tor is up.
                relay->state = Relay::State::Waiting;
                relay->why = "waiting for Tor";
                return;
            }
        }
        relay->routePort = route.socksPort;
        relay->benched = false;
        relay->state = Relay::State::Connecting;
        relay->connectStarted = tick();
        std::uint64_t generation = ++relay->generation;
        std::weak_ptr<Relay> weak = relay;
        SocketHandlers handlers;
        handlers.opened = [this, weak, generation] {
            std::lock_guard lock(mu);
            if (auto r = current(weak, generation)) onOpened(r);
        };
        handlers.message = [this, weak, generation](std::string text, bool binary) {
            std::lock_guard lock(mu);
            if (auto r = current(weak, generation)) onMessage(r, text, binary);
        };
        handlers.closed = [this, weak, generation](std::string why) {
            std::lock_guard lock(mu);
            if (auto r = current(weak, generation)) onClosed(r, why);
        };
        SocketLimits limits;
        limits.connect = options.connectWait;
        limits.idle = options.idleWait;
        limits.maxMessage = kMaxRelayMessage;
        relay->socket = net->open(relay->endpoint, std::move(handlers), limits, route);
    }

    static std::shared_ptr<Relay> current(const std::weak_ptr<Relay>& weak, std::uint64_t generation) {
        auto relay = weak.lock();
        if (!relay || relay->removed || relay->generation != generation) return nullptr;
        return relay;
    }

    void onOpened(const std::shared_ptr<Relay>& relay) {
        relay->state = Relay::State::Open;
        relay->why.clear();
        relay->proven = false;
        std::weak_ptr<Relay> weak = relay;
        std::uint64_t generation = relay->generation;
        relay->provenTimer = net->after(options.provenAfter, [this, weak, generation] {
            std::lock_guard lock(mu);
            if (auto r = current(weak, generation); r && r->state == Relay::State::Open) markProven(r);
        });
        relay->ms = std::chrono::duration_cast<std::chrono::milliseconds>(tick() - relay->connectStarted).count();
        sendLive(relay);
        std::vector<const Channel*> all;
        for (const auto& [key, channel] : channels) all.push_back(&channel);
        startCatchup(relay, all);
        for (const auto& id : relay->pending) sendEvent(relay, id);
    }

    void markProven(const std::shared_ptr<Relay>& relay) {
        if (relay->proven) return;
        relay->proven = true;
        relay->failsInRow = 0;
    }

    // `setAside`: the relay does not serve us (it wants authentication, or
    // keeps us out); it rests as long as a relay that failed too often.
    void onClosed(const std::shared_ptr<Relay>& relay, const std::string& why, bool setAside = false) {
        relay->socket.reset();
        if (relay->provenTimer) relay->provenTimer->cancel();
        relay->provenTimer.reset();
        relay->state = Relay::State::Waiting;
        relay->why = why;
        relay->liveReady = false;
        relay->liveAddresses.clear();
        relay->catchups.clear();
        relay->parked.clear();
        relay->sentAt.clear();
        ++relay->failsInRow;
        ++relay->failsTotal;
        relay->closedInRow = 0;
        std::chrono::milliseconds pause;
        if (setAside || relay->failsInRow >= options.benchAfter) {
            relay->benched = true;
            pause = options.benchedPause;
        } else {
            pause = backoff(relay->failsInRow);
        }
        relay->retryAt = tick() + pause;
        std::weak_ptr<Relay> weak = relay;
        std::uint64_t generation = relay->generation;
        relay->retry = net->after(pause, [this, weak, generation] {
            std::lock_guard lock(mu);
            if (auto r = current(weak, generation); r && r->state == Relay::State::Waiting) connect(r);
        });
        // Sends that wait only on relays that are all down now get their answer.
        settleWaitsWithoutRelays();
    }

    // The way to a relay changed (tor came or went, or the mode): a
    // connection that went the other way ends, and the relay connects anew.
    // This is not the relay's fault and counts no failure.
    void reroute() {
        int port = options.torRoute ? options.torRoute().socksPort : 0;
        for (auto& relay : relays) {
            if (relay->removed || relay->state == Relay::State::Unreachable) continue;
            bool tor = wantsTor(*relay);
            if (relay->socket) {
                bool fine = tor ? (port != 0 && relay->routePort == port) : relay->routePort == 0;
                if (fine) continue;
                relay->socket->close();
                onClosed(relay, "route changed");
                --relay->failsInRow;
                --relay->failsTotal;
                relay->benched = false;
            } else if (relay->state != Relay::State::Waiting || (tor && port == 0)) {
                if (tor) relay->why = "waiting for Tor";
                continue;
            }
            if (relay->retry) relay->retry->cancel();
            connect(relay);
        }
    }

    void fault(const std::shared_ptr<Relay>& relay, const std::string& why, bool setAside = false) {
        if (relay->socket) relay->socket->close();
        ++relay->generation;  // the closing socket's late callbacks are not ours any more
        onClosed(relay, why, setAside);
    }

    bool anyOpen(int tier) const {
        return std::any_of(relays.begin(), relays.end(), [&](const auto& r) {
            return r->endpoint.tier == tier && r->state == Relay::State::Open;
        });
    }

    void settleWaitsWithoutRelays() {
        bool anyUsable = std::any_of(relays.begin(), relays.end(), [](const auto& r) {
            return r->state == Relay::State::Open || r->state == Relay::State::Connecting;
        });
        if (anyUsable) return;
        for (auto& [id, out] : outgoing)
            if (out.wait) out.wait->finish("error: no relay took it");
    }

    // ---- listening ----------------------------------------------------

    std::vector<Filter> filtersFor(const std::vector<std::string>& addresses, std::optional<std::int64_t> since) const {
        std::vector<Filter> filters;
        for (std::size_t at = 0; at < addresses.size(); at += kAddressesPerFilter) {
            Filter filter;
            filter.kinds = {kEventKind};
            filter.pTags.assign(addresses.begin() + at,
                                addresses.begin() + std::min(addresses.size(), at + kAddressesPerFilter));
            filter.since = since;
            filters.push_back(std::move(filter));
        }
        return filters;
    }

    void sendLive(const std::shared_ptr<Relay>& relay) {
        if (relay->state != Relay::State::Open) return;
        std::vector<std::string> addresses;
        std::set<std::string> set;
        for (const auto& [key, channel] : channels) {
            addresses.push_back(channel.address);
            set.insert(channel.address);
        }
        relay->liveReady = false;
        if (addresses.empty()) {
            if (!relay->liveAddresses.empty()) relay->socket->send(closeMessage("live"));
            relay->liveAddresses.clear();
            return;
        }
        relay->liveAddresses = std::move(set);
        relay->socket->send(reqMessage("live", filtersFor(addresses, nowSec() - options.catchupSlackSec)));
    }

    std::int64_t catchupFrom(const Channel& channel) const {
        if (channel.lastSeenSec > 0) return std::max<std::int64_t>(0, channel.lastSeenSec - options.catchupSlackSec);
        return channel.sinceSec;
    }

    void startCatchup(const std::shared_ptr<Relay>& relay, const std::vector<const Channel*>& list) {
        if (relay->state != Relay::State::Open || list.empty()) return;
        // Channels that resume from about the same time share a filter.
        std::map<std::int64_t, std::vector<std::string>> bySince;
        for (const Channel* channel : list) bySince[catchupFrom(*channel) / 3600 * 3600].push_back(channel->address);
        Catchup catchup;
        for (auto& [since, addresses] : bySince)
            for (auto& filter : filtersFor(addresses, since)) catchup.filters.push_back(std::move(filter));
        requestPage(relay, std::move(catchup));
    }

    void requestPage(const std::shared_ptr<Relay>& relay, Catchup catchup) {
        std::vector<Filter> page = catchup.filters;
        for (auto& filter : page) {
            filter.until = catchup.until;
            filter.limit = options.catchupPage;
            if (catchup.crowded) {
                filter.since = std::max(filter.since.value_or(0), *catchup.until);
                filter.limit = kCrowdedSecond;
            }
        }
        catchup.count = 0;
        catchup.oldest = 0;
        std::string id = "c" + std::to_string(++subCounter);
        relay->socket->send(reqMessage(id, page));
        relay->catchups.emplace(id, std::move(catchup));
        // A relay that never ends the page would hold the catch-up open for good.
        std::weak_ptr<Relay> weak = relay;
        std::uint64_t generation = relay->generation;
        net->after(options.catchupWait, [this, weak, generation, id] {
            std::lock_guard lock(mu);
            auto r = current(weak, generation);
            if (!r || !r->catchups.count(id)) return;
            r->socket->send(closeMessage(id));
            onSubscriptionCut(r, id, "catch-up did not end in time");
        });
    }

    int catchingUp() const {
        std::size_t count = 0;
        for (const auto& relay : relays) count += relay->catchups.size() + relay->parked.size();
        return static_cast<int>(count);
    }

    std::chrono::milliseconds backoff(int inRow) const {
        auto doubled = options.backoffFirst * (1LL << std::clamp(inRow - 1, 0, 20));
        auto pause = std::min<std::chrono::milliseconds>(doubled, options.backoffMost);
        // Some spread, so that many installations do not come back at once.
        return pause + std::chrono::milliseconds(randombytes_uniform(static_cast<std::uint32_t>(pause.count() / 5 + 1)));
    }

    // A subscription the relay ended without its end of stored events (CLOSED,
    // or a catch-up page that never ended): asked for again after a pause that
    // grows while the relay keeps doing it; a catch-up page is given up after
    // `catchupTries` cuts.
    void onSubscriptionCut(const std::shared_ptr<Relay>& relay, const std::string& subscription, const std::string& why,
                           bool rateLimited = false) {
        std::optional<Catchup> page;
        if (subscription == "live") {
            relay->liveReady = false;
        } else {
            auto it = relay->catchups.find(subscription);
            if (it == relay->catchups.end()) return;
            page = std::move(it->second);
            relay->catchups.erase(it);
            if (++page->tries >= options.catchupTries) {
                relay->why = why + " (catch-up given up)";
                return;
            }
        }
        relay->why = why;
        ++relay->closedInRow;
        auto pause = rateLimited ? options.backoffMost : backoff(relay->closedInRow);
        std::weak_ptr<Relay> weak = relay;
        std::uint64_t generation = relay->generation;
        std::uint64_t slot = 0;
        if (page) {
            slot = ++subCounter;
            relay->parked.emplace(slot, std::move(*page));
        }
        net->after(pause, [this, weak, generation, slot] {
            std::lock_guard lock(mu);
            auto r = current(weak, generation);
            if (!r || r->state != Relay::State::Open) return;
            if (slot == 0) {
                if (!r->liveReady) sendLive(r);
                return;
            }
            auto it = r->parked.find(slot);
            if (it == r->parked.end()) return;
            Catchup again = std::move(it->second);
            r->parked.erase(it);
            requestPage(r, std::move(again));
        });
    }

    void refreshListening(const Channel* added) {
        for (auto& relay : relays) {
            if (relay->state != Relay::State::Open) continue;
            sendLive(relay);
            if (added) startCatchup(relay, {added});
        }
    }

    std::string addChannel(const std::string& key, Channel channel, bool fresh) {
        channel.resumeKey = key;
        std::int64_t now = nowSec();
        channel.sinceSec = now - options.lookbackSec;
        removeChannel(key, false);
        if (auto point = resumeAt.find(key); point != resumeAt.end() && !fresh) channel.lastSeenSec = point->second;
        byAddress[channel.address] = key;
        foreignIds.clear();  // what was foreign may be this channel's
        auto [it, inserted] = channels.insert_or_assign(key, std::move(channel));
        refreshListening(&it->second);
        return "ok";
    }

    void removeChannel(const std::string& key, bool refresh) {
        auto it = channels.find(key);
        if (it == channels.end()) return;
        if (it->second.lastSeenSec > 0) resumeAt[key] = it->second.lastSeenSec;
        byAddress.erase(it->second.address);
        channels.erase(it);
        if (refresh) refreshListening(nullptr);
    }

    // ---- receiving ----------------------------------------------------

    bool remember(const std::string& id) {
        if (!seenIds.insert(id).second) return false;
        seenOrder.push_back(id);
        while (seenOrder.size() > kRememberedIds) {
            seenIds.erase(seenOrder.front());
            seenOrder.pop_front();
        }
        return true;
    }

    void onMessage(const std::shared_ptr<Relay>& relay, const std::string& text, bool binary) {
        auto message = binary ? std::nullopt : parseRelayMessage(text);
        if (!message) {
            ++counts.badMessage;
            return;
        }
        switch (message->kind) {
            case RelayMessage::Kind::Event: return onEvent(relay, *message);
            case RelayMessage::Kind::Ok: return onOk(relay, *message);
            case RelayMessage::Kind::Eose: return onEose(relay, message->subscription);
            case RelayMessage::Kind::Closed: return onRelayClosed(relay, message->subscription, message->text);
            case RelayMessage::Kind::Notice:
            case RelayMessage::Kind::Auth:
                ++counts.notices;
                lastNotice = message->text;
                return;
        }
    }

    void onRelayClosed(const std::shared_ptr<Relay>& relay, const std::string& subscription, const std::string& text) {
        if (subscription != "live" && !relay->catchups.count(subscription)) return;
        // These relays do not serve us as we are; asking again would only
        // bring the same answer.
        if (text.rfind("auth-required:", 0) == 0 || text.rfind("restricted:", 0) == 0)
            return fault(relay, "not served: " + text, true);
        onSubscriptionCut(relay, subscription, "subscription closed: " + text, text.rfind("rate-limited:", 0) == 0);
    }

    // A catch-up that ended may still have events on the way from the relay.
    bool wasCatchup(const std::string& subscription) const {
        if (subscription.size() < 2 || subscription.size() > 20 || subscription[0] != 'c') return false;
        if (!std::all_of(subscription.begin() + 1, subscription.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        return std::stoull(subscription.substr(1)) <= subCounter;
    }

    // Only events that are what they claim count toward a catch-up's paging,
    // and only inside the page's time window: a relay that made up old
    // events could otherwise make the next page skip real ones.
    static void countForPaging(Catchup& catchup, const Event& event) {
        if (catchup.until && event.createdAt > *catchup.until) return;
        std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
        for (const auto& filter : catchup.filters) earliest = std::min(earliest, filter.since.value_or(0));
        if (event.createdAt < earliest) return;
        ++catchup.count;
        if (catchup.oldest == 0 || event.createdAt < catchup.oldest) catchup.oldest = event.createdAt;
    }

    void onEvent(const std::shared_ptr<Relay>& relay, const RelayMessage& message) {
        const Event& event = message.event;
        Catchup* catchup = nullptr;
        if (auto it = relay->catchups.find(message.subscription); it != relay->catchups.end()) catchup = &it->second;
        else if (message.subscription != "live" && !wasCatchup(message.subscription)) {
            ++counts.badMessage;
            return;
        }
        if (event.kind != kEventKind) {
            ++counts.badEvent;
            return;
        }
        if (foreignIds.count(event.id)) {
            ++counts.foreign;
            return;
        }
        if (seenIds.count(event.id) || inbox.knows(event.id)) {
            // Repeats are dropped before any checking; in a catch-up the id
            // is recomputed first (the signature was checked the first time).
            if (catchup && computeEventId(event) == event.id) countForPaging(*catchup, event);
            ++counts.duplicate;
            return;
        }
        if (!verifyEvent(event)) {
            ++counts.badEvent;
            return;  // not remembered: a forged copy must not shadow the real event
        }
        if (catchup) countForPaging(*catchup, event);
        const std::string* address = nullptr;
        for (const auto& tag : event.tags)
            if (tag.size() >= 2 && tag[0] == "p") {
                if (address) {
                    address = nullptr;
                    break;
                }
                address = &tag[1];
            }
        auto key = address ? byAddress.find(*address) : byAddress.end();
        if (key == byAddress.end()) {
            // Kept apart from the ids seen: its channel may open later, and
            // that channel's catch-up must not find it already taken.
            if (foreignIds.size() >= kRememberedForeign) foreignIds.clear();
            foreignIds.insert(event.id);
            ++counts.foreign;
            return;
        }
        Channel& channel = channels.at(key->second);
        auto plain = channel.drop ? openFromDrop(channel.secret, channel.address, event.content)
                                  : openFromPair(channel.secret, channel.address, event.content);
        if (!plain) {
            remember(event.id);
            ++counts.unreadable;
            return;
        }
        if (channel.unframe) unframe(*plain);
        if (!inbox.hasRoom(channel.drop, plain->size())) {
            // Not remembered: once the program has taken what waits, a later
            // catch-up brings it again.
            ++counts.inboxFull;
            return;
        }
        remember(event.id);
        channel.lastSeenSec = std::max(channel.lastSeenSec, std::min(event.createdAt, nowSec()));
        InFrame frame;
        frame.eventId = event.id;
        frame.tag = channel.tag;
        frame.text = std::move(*plain);
        frame.writtenSec = event.createdAt;
        frame.untilMs = nowMs();
        frame.fromMs = catchup ? std::clamp<std::int64_t>(event.createdAt * 1000, 1, frame.untilMs) : frame.untilMs;
        frame.open = channel.drop;
        inbox.add(std::move(frame));
    }

    void onEose(const std::shared_ptr<Relay>& relay, const std::string& subscription) {
        if (subscription == "live") {
            relay->liveReady = true;
            relay->closedInRow = 0;
            markProven(relay);
            return;
        }
        auto it = relay->catchups.find(subscription);
        if (it == relay->catchups.end()) return;
        relay->closedInRow = 0;
        markProven(relay);
        Catchup done = std::move(it->second);
        done.tries = 0;
        relay->catchups.erase(it);
        relay->socket->send(closeMessage(subscription));
        ++catchupsDone;
        // A full page may have left older events behind: ask for the next one.
        // Times are whole seconds, so a page full of one second cannot move
        // on by time: that second is asked for whole, then the ones below it.
        std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
        for (const auto& filter : done.filters) earliest = std::min(earliest, filter.since.value_or(0));
        if (done.crowded) {
            done.crowded = false;
            done.until = *done.until - 1;
        } else if (done.count >= options.catchupPage && done.oldest > 0) {
            if (done.until && done.oldest >= *done.until) done.crowded = true;
            else done.until = done.oldest;
        } else {
            return;
        }
        if (*done.until < earliest) return;
        requestPage(relay, std::move(done));
    }

    // ---- sending ------------------------------------------------------

    void onOk(const std::shared_ptr<Relay>& relay, const RelayMessage& message) {
        if (!relay->pending.erase(message.eventId)) return;
        if (auto sent = relay->sentAt.find(message.eventId); sent != relay->sentAt.end()) {
            relay->ms = std::chrono::duration_cast<std::chrono::milliseconds>(tick() - sent->second).count();
            relay->sentAt.erase(sent);
        }
        auto out = outgoing.find(message.eventId);
        if (out == outgoing.end()) return;
        bool stored = message.accepted || message.text.rfind("duplicate:", 0) == 0;
        if (!stored && message.text.rfind("rate-limited:", 0) == 0) {
            // Offered to this relay again once it had time to cool down.
            relay->pending.insert(message.eventId);
            std::weak_ptr<Relay> weak = relay;
            std::uint64_t generation = relay->generation;
            std::string id = message.eventId;
            net->after(options.backoffMost, [this, weak, generation, id] {
                std::lock_guard lock(mu);
                if (auto r = current(weak, generation); r && r->pending.count(id)) sendEvent(r, id);
            });
            return;
        }
        if (!stored) ++relay->refused;
        auto& wait = out->second.wait;
        if (wait) {
            if (stored) {
                wait->finish("ok");
            } else {
                wait->refusal = message.text.empty() ? "no reason given" : message.text;
                if (--wait->outstanding <= 0) wait->finish("error: relay refused (" + wait->refusal + ")");
            }
        }
        bool stillPending = std::any_of(relays.begin(), relays.end(),
                                        [&](const auto& r) { return r->pending.count(message.eventId) > 0; });
        if (!stillPending) {
            outgoingBytes -= out->second.message.size();
            outgoing.erase(out);
        }
    }

    void sendEvent(const std::shared_ptr<Relay>& relay, const std::string& id) {
        auto out = outgoing.find(id);
        if (out == outgoing.end() || relay->state != Relay::State::Open) return;
        relay->socket->send(out->second.message);
        relay->sentAt[id] = tick();
        std::weak_ptr<Relay> weak = relay;
        std::uint64_t generation = relay->generation;
        net->after(options.okWait, [this, weak, generation, id] {
            std::lock_guard lock(mu);
            auto r = current(weak, generation);
            // A relay that takes an event and never answers is stuck: start
            // again, without that event (it may be what the relay chokes on).
            if (!r || r->state != Relay::State::Open || !r->pending.count(id)) return;
            r->pending.erase(id);
            if (auto out = outgoing.find(id); out != outgoing.end() && out->second.wait) {
                if (--out->second.wait->outstanding <= 0) out->second.wait->finish("error: no relay took it");
            }
            bool elsewhere = std::any_of(relays.begin(), relays.end(), [&](const auto& other) { return other->pending.count(id) > 0; });
            if (!elsewhere) forgetOutgoing(id);
            fault(r, "no answer to an event");
        });
    }

    std::string publish(Event event) {
        signWithFreshKey(event);
        auto wait = std::make_shared<SendWait>();
        {
            std::lock_guard lock(mu);
            if (relays.empty()) return "error: relays not started";
            // The first tier carries the traffic; the backup tier only while
            // no relay of the first tier is up.
            bool useBackup = !anyOpen(0);
            std::vector<std::shared_ptr<Relay>> chosen;
            for (auto& relay : relays)
                if (relay->state != Relay::State::Unreachable && (relay->endpoint.tier == 0 || useBackup))
                    chosen.push_back(relay);
            bool usable = std::any_of(chosen.begin(), chosen.end(), [](const auto& r) {
                return r->state == Relay::State::Open || r->state == Relay::State::Connecting;
            });
            if (!usable) return "error: no relay reachable";
            Outgoing out;
            out.message = eventMessage(event);
            out.madeAt = tick();
            out.wait = wait;
            wait->outstanding = static_cast<int>(chosen.size());
            outgoingBytes += out.message.size();
            outgoing.emplace(event.id, std::move(out));
            outgoingOrder.push_back(event.id);
            if (outgoing.size() > kMaxOutgoing || outgoingBytes > kMaxOutgoingBytes) dropStaleOutgoing();
            for (auto& relay : chosen) {
                relay->pending.insert(event.id);
                sendEvent(relay, event.id);
            }
        }
        std::unique_lock lock(wait->mu);
        if (!wait->cv.wait_for(lock, options.sendWait, [&] { return wait->done; })) return "error: no relay answered";
        return wait->answer;
    }

    std::string sendSealed(std::string address, std::string content) {
        Event event;
        event.kind = kEventKind;
        event.createdAt = nowSec();
        event.tags = {{"p", std::move(address)}};
        event.content = std::move(content);
        return publish(std::move(event));
    }

    std::string sendToPair(const Secret32& mine, const PeerArg& peer, std::string_view domain, std::string_view text) {
        auto pair = pairKeys(mine, peer.keyBytes, peer.seed, domain);
        if (!pair) return "error: bad peer";
        return sendSealed(pair->addressToTheirs, sealForPair(pair->contentKey, pair->addressToTheirs, text));
    }

    std::string sendToDrop(std::string_view fcAddress, std::string_view text) {
        auto drop = key32FromHex(lowerText(fcAddress));
        if (!drop) return "error: bad first-contact address";
        std::string address = dropAddress(*drop);
        std::string content;
        try {
            content = sealForDrop(*drop, address, text);
        } catch (const std::invalid_argument&) {
            return "error: bad first-contact address";
        }
        return sendSealed(std::move(address), std::move(content));
    }

    // ---- state --------------------------------------------------------

    static std::int64_t benchForSec(const Relay& relay) {
        if (!relay.benched) return 0;
        auto left = std::chrono::duration_cast<std::chrono::seconds>(relay.retryAt - tick()).count();
        return std::max<std::int64_t>(0, left);
    }

    std::string transportState() {
        nlohmann::json list = nlohmann::json::array();
        bool firstTierUp = anyOpen(0);
        const Relay* quickest = nullptr;
        for (const auto& relay : relays)
            if (relay->state == Relay::State::Open && relay->ms > 0 && (!quickest || relay->ms < quickest->ms))
                quickest = relay.get();
        for (const auto& relay : relays) {
            const char* state = "waiting";
            switch (relay->state) {
                case Relay::State::Connecting: state = "connecting"; break;
                case Relay::State::Open: state = "open"; break;
                case Relay::State::Waiting: state = "waiting"; break;
                case Relay::State::Unreachable: state = "unreachable"; break;
            }
            bool backup = relay->endpoint.tier == 1;
            list.push_back({{"store", relay->endpoint.url},
                            {"up", relay->state == Relay::State::Open},
                            {"backup", backup},
                            {"in_use", relay->state == Relay::State::Open && (!backup || !firstTierUp)},
                            {"fails", relay->failsInRow},
                            {"fails_total", relay->failsTotal},
                            {"benched", relay->benched},
                            {"bench_for_s", benchForSec(*relay)},
                            {"url", relay->endpoint.url},
                            {"refused", relay->refused},
                            {"ms", relay->ms},
                            {"quicker", relay.get() == quickest},
                            {"onion", relay->endpoint.onion},
                            {"state", state},
                            {"why", relay->why}});
        }
        nlohmann::json state = {{"mode", mode},
                                {"relays", list},
                                {"ctrl_silent", 0},
                                {"catching_up", catchingUp()},
                                {"catchups_done", catchupsDone},
                                {"listening", channels.size()},
                                {"waiting", inbox.waiting()},
                                {"handed_out", inbox.handedOut()},
                                {"held", inbox.held()},
                                {"inbox_bytes", inbox.bytes()},
                                {"sending", outgoing.size()},
                                {"dropped",
                                 {{"bad_message", counts.badMessage},
                                  {"bad_event", counts.badEvent},
                                  {"foreign", counts.foreign},
                                  {"unreadable", counts.unreadable},
                                  {"duplicate", counts.duplicate},
                                  {"inbox_full", counts.inboxFull},
                                  {"held_over_cap", inbox.heldDropped()}}},
                                {"notices", counts.notices}};
        return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
};

RelayEngine::RelayEngine(std::shared_ptr<KeyBook> keys, EngineOptions options)
    : impl_(std::make_unique<Impl>(std::move(keys), options)) {}

RelayEngine::~RelayEngine() = default;

std::string RelayEngine::init(std::string_view relayList) {
    auto endpoints = parseRelayList(relayList);
    if (endpoints.empty()) return "error: no relay in the list";
    std::lock_guard lock(impl_->mu);
    std::vector<std::shared_ptr<Impl::Relay>> next;
    for (auto& endpoint : endpoints) {
        auto kept = std::find_if(impl_->relays.begin(), impl_->relays.end(),
                                 [&](const auto& r) { return r->endpoint.url == endpoint.url; });
        if (kept != impl_->relays.end()) {
            (*kept)->endpoint.tier = endpoint.tier;
            next.push_back(*kept);
            impl_->relays.erase(kept);
            continue;
        }
        auto relay = std::make_shared<Impl::Relay>();
        relay->endpoint = std::move(endpoint);
        next.push_back(relay);
    }
    for (auto& gone : impl_->relays) {
        gone->removed = true;
        if (gone->retry) gone->retry->cancel();
        if (gone->socket) gone->socket->close();
    }
    impl_->relays = std::move(next);
    for (auto& relay : impl_->relays) {
        if (relay->endpoint.onion && !impl_->options.torRoute) {
            // Onion relays are reached through Tor only, which this engine does not have.
            relay->state = Impl::Relay::State::Unreachable;
            relay->benched = true;
            relay->why = "onion relays need Tor";
        } else if (relay->state == Impl::Relay::State::Waiting && !relay->socket) {
            if (relay->retry) relay->retry->cancel();
            impl_->connect(relay);
        }
    }
    return "ok";
}

std::string RelayEngine::subscribe(int identity, std::string_view peer, bool /*hidden*/, bool fresh) {
    auto arg = parsePeerArg(peer);
    if (!arg) return "error: bad peer";
    auto mine = impl_->keys->identitySecret(identity);
    if (!mine) return "error: no identity " + std::to_string(identity);
    if (arg->seed) {
        std::lock_guard lock(impl_->mu);
        impl_->pairSeeds[std::to_string(identity) + ":" + arg->key] = *arg->seed;
    } else {
        useKnownSeed(impl_->mu, impl_->pairSeeds, identity, *arg);
    }
    auto pair = pairKeys(*mine, arg->keyBytes, arg->seed, "chat");
    if (!pair) return "error: bad peer";
    Impl::Channel channel;
    channel.tag = arg->key;
    channel.address = pair->addressToMine;
    channel.secret = pair->contentKey;
    std::lock_guard lock(impl_->mu);
    return impl_->addChannel("c:" + std::to_string(identity) + ":" + arg->key, std::move(channel), fresh);
}

std::string RelayEngine::unsubscribe(int identity, std::string_view peer) {
    auto arg = parsePeerArg(peer);
    if (!arg) return "error: bad peer";
    std::lock_guard lock(impl_->mu);
    impl_->removeChannel("c:" + std::to_string(identity) + ":" + arg->key, true);
    return "ok";
}

std::string RelayEngine::subscribeFcKey(int identity, std::string_view inviteId, std::string_view keyHex) {
    if (identity < 0 || identity > 9999) return "error: bad identity";
    std::string invite = lowerText(inviteId);
    if (!isLowerHex(invite, 32)) return "error: bad invite id";
    auto secret = secretFromHex(keyHex);
    if (!secret) return "error: bad first-contact key";
    Impl::Channel channel;
    channel.tag = "f" + std::to_string(identity) + ":" + invite;
    channel.drop = true;
    channel.secret = *secret;
    channel.address = dropAddress(publicOf(*secret));
    std::lock_guard lock(impl_->mu);
    return impl_->addChannel("fk:" + std::to_string(identity) + ":" + invite, std::move(channel), false);
}

std::string RelayEngine::unsubscribeFcKey(int identity, std::string_view inviteId) {
    std::string invite = lowerText(inviteId);
    if (!isLowerHex(invite, 32)) return "error: bad invite id";
    std::lock_guard lock(impl_->mu);
    impl_->removeChannel("fk:" + std::to_string(identity) + ":" + invite, true);
    return "ok";
}

std::string RelayEngine::subscribeFirstContact(int identity, int counter) {
    if (counter < 0) return "error: bad counter";
    auto mine = impl_->keys->identitySecret(identity);
    if (!mine) return "error: no identity " + std::to_string(identity);
    Impl::Channel channel;
    channel.tag = "firstcontact";
    channel.drop = true;
    channel.unframe = true;
    channel.secret = firstContactSecret(*mine, static_cast<std::uint32_t>(counter));
    channel.address = dropAddress(publicOf(channel.secret));
    std::lock_guard lock(impl_->mu);
    // A new counter replaces the old address; what the old one had is not asked for again.
    return impl_->addChannel("fc:" + std::to_string(identity), std::move(channel), false);
}

int RelayEngine::firstContactRelays() {
    std::lock_guard lock(impl_->mu);
    auto fc = impl_->channels.find("fc:0");
    if (fc == impl_->channels.end()) return 0;
    int count = 0;
    for (const auto& relay : impl_->relays)
        if (relay->state == Impl::Relay::State::Open && relay->liveReady && relay->liveAddresses.count(fc->second.address))
            ++count;
    return count;
}

std::string RelayEngine::roomSubscribe(std::string_view roomSecret, std::string_view memberKey) {
    auto secret = secretFromHex(roomSecret);
    if (!secret) return "error: bad room key";
    auto member = parsePeerArg(memberKey);
    if (!member || member->seed) return "error: bad member key";
    auto pair = pairKeys(*secret, member->keyBytes, std::nullopt, "room");
    if (!pair) return "error: bad member key";
    std::string roomPublic = toHex(publicOf(*secret));
    Impl::Channel channel;
    channel.tag = "room:" + roomPublic + ":" + member->key;
    channel.address = pair->addressToMine;
    channel.secret = pair->contentKey;
    channel.roomPublic = roomPublic;
    std::lock_guard lock(impl_->mu);
    return impl_->addChannel("r:" + roomPublic + ":" + member->key, std::move(channel), false);
}

std::string RelayEngine::roomSubscribeFirstContact(std::string_view roomSecret) {
    auto secret = secretFromHex(roomSecret);
    if (!secret) return "error: bad room key";
    Secret32 door = roomDoorSecret(*secret);
    std::string roomPublic = toHex(publicOf(*secret));
    Key32 doorPublic = publicOf(door);
    Impl::Channel channel;
    channel.tag = "roomfc:" + toHex(doorPublic);
    channel.drop = true;
    channel.secret = door;
    channel.address = dropAddress(doorPublic);
    channel.roomPublic = roomPublic;
    std::lock_guard lock(impl_->mu);
    return impl_->addChannel("d:" + roomPublic, std::move(channel), false);
}

std::string RelayEngine::roomUnsubscribe(std::string_view roomPublic) {
    std::string room = lowerText(roomPublic);
    if (!isLowerHex(room, 64)) return "error: bad room key";
    std::lock_guard lock(impl_->mu);
    std::vector<std::string> keys;
    for (const auto& [key, channel] : impl_->channels)
        if (channel.roomPublic == room) keys.push_back(key);
    for (const auto& key : keys) impl_->removeChannel(key, false);
    impl_->refreshListening(nullptr);
    return "ok";
}

std::string RelayEngine::roomForget(std::string_view roomSecret, std::string_view memberIdsJson) {
    auto secret = secretFromHex(roomSecret);
    if (!secret) return "error: bad room key";
    auto members = nlohmann::json::parse(memberIdsJson, nullptr, false);
    if (!members.is_array() || !std::all_of(members.begin(), members.end(), [](const auto& m) { return m.is_string(); }))
        return "error: bad member list";
    std::string answer = roomUnsubscribe(toHex(publicOf(*secret)));
    std::lock_guard lock(impl_->mu);
    // Nothing of the room may resume later.
    std::string roomPublic = toHex(publicOf(*secret));
    for (auto it = impl_->resumeAt.begin(); it != impl_->resumeAt.end();) {
        if (it->first.find(roomPublic) != std::string::npos) it = impl_->resumeAt.erase(it);
        else ++it;
    }
    return answer;
}

namespace {
std::string checkFrame(std::string_view text) {
    if (text.empty()) return "error: empty frame";
    if (text.size() > kMaxFrame) return "error: frame too large";
    return "";
}
}  // namespace

std::string RelayEngine::send(int identity, std::string_view peer, std::string_view text, bool /*hidden*/) {
    if (auto bad = checkFrame(text); !bad.empty()) return bad;
    auto arg = parsePeerArg(peer);
    if (!arg) return "error: bad peer";
    useKnownSeed(impl_->mu, impl_->pairSeeds, identity, *arg);
    auto mine = impl_->keys->identitySecret(identity);
    if (!mine) return "error: no identity " + std::to_string(identity);
    return impl_->sendToPair(*mine, *arg, "chat", text);
}

std::string RelayEngine::sendFirstContact(int identity, std::string_view peer, std::string_view fcAddress,
                                          std::string_view text) {
    if (auto bad = checkFrame(text); !bad.empty()) return bad;
    auto arg = parsePeerArg(peer);
    if (!arg) return "error: bad peer";
    if (identity < 0) return "error: bad identity";
    // The receiver checks the seal key in front against its own derivation
    // for the sender's identity key before it reads the payload.
    std::string sealKey = lowerText(impl_->keys->helloSealKey(identity, arg->key));
    if (!isLowerHex(sealKey, 64)) return "error: no hello key";
    std::string wire = sealKey + "|" + std::string(text);
    if (wire.size() > kMaxFrame) return "error: frame too large";
    return impl_->sendToDrop(fcAddress, wire);
}

std::string RelayEngine::sendHello(int identity, std::string_view peerKey, std::string_view fcAddress,
                                   std::string_view text) {
    if (auto bad = checkFrame(text); !bad.empty()) return bad;
    auto peer = parsePeerArg(peerKey);
    if (!peer || peer->seed) return "error: bad peer";
    std::string sealKey = lowerText(impl_->keys->helloSealKey(identity, peer->key));
    if (!isLowerHex(sealKey, 64)) return "error: no hello key";
    std::string wire = "zhl:" + sealKey + "|" + std::string(text);
    if (wire.size() > kMaxFrame) return "error: frame too large";
    return impl_->sendToDrop(fcAddress, wire);
}

std::string RelayEngine::roomSend(std::string_view roomSecret, std::string_view peerKey, std::string_view text) {
    if (auto bad = checkFrame(text); !bad.empty()) return bad;
    auto secret = secretFromHex(roomSecret);
    if (!secret) return "error: bad room key";
    auto peer = parsePeerArg(peerKey);
    if (!peer || peer->seed) return "error: bad peer";
    return impl_->sendToPair(*secret, *peer, "room", text);
}

std::string RelayEngine::roomSendFirstContact(std::string_view roomSecret, std::string_view creatorKey,
                                              std::string_view fcAddress, std::string_view text) {
    if (auto bad = checkFrame(text); !bad.empty()) return bad;
    if (!secretFromHex(roomSecret)) return "error: bad room key";
    if (!parsePeerArg(creatorKey)) return "error: bad peer";
    return impl_->sendToDrop(fcAddress, text);
}

std::string RelayEngine::poll() {
    std::lock_guard lock(impl_->mu);
    return impl_->inbox.poll(nowMs());
}

std::string RelayEngine::ack(std::string_view token, std::string_view body) {
    std::lock_guard lock(impl_->mu);
    return impl_->inbox.ack(std::string(token), body);
}

std::string RelayEngine::letHeld(int /*identity*/, std::string_view peer, std::string_view word) {
    auto arg = parsePeerArg(peer);
    if (!arg) return "error: bad peer";
    std::lock_guard lock(impl_->mu);
    if (word == "mark" || word == "free") {
        impl_->inbox.letGo(arg->key);
        return "ok";
    }
    if (word == "drop") {
        impl_->inbox.drop(arg->key);
        return "ok";
    }
    return "error: unknown word";
}

std::string RelayEngine::markHeld(std::string_view peerListJson) {
    auto list = nlohmann::json::parse(peerListJson, nullptr, false);
    if (!list.is_array()) return "error: bad peer list";
    std::lock_guard lock(impl_->mu);
    for (const auto& item : list) {
        if (!item.is_object() || !item.contains("x") || !item["x"].is_string()) continue;
        if (auto arg = parsePeerArg(item["x"].get<std::string>())) impl_->inbox.letGo(arg->key);
    }
    return "ok";
}

std::string RelayEngine::catchupState() {
    std::lock_guard lock(impl_->mu);
    return std::to_string(impl_->catchingUp()) + " " + std::to_string(impl_->catchupsDone);
}

std::string RelayEngine::kick() {
    std::lock_guard lock(impl_->mu);
    for (auto& relay : impl_->relays) {
        if (relay->state == Impl::Relay::State::Waiting) {
            if (relay->retry) relay->retry->cancel();
            relay->benched = false;
            impl_->connect(relay);
        } else if (relay->state == Impl::Relay::State::Open) {
            std::vector<const Impl::Channel*> all;
            for (const auto& [key, channel] : impl_->channels) all.push_back(&channel);
            impl_->startCatchup(relay, all);
        }
    }
    return "ok";
}

std::string RelayEngine::warmHello() {
    std::lock_guard lock(impl_->mu);
    for (auto& relay : impl_->relays)
        if (relay->state == Impl::Relay::State::Waiting) {
            if (relay->retry) relay->retry->cancel();
            impl_->connect(relay);
        }
    return "ok";
}

std::string RelayEngine::setTransportMode(std::string_view mode) {
    if (mode != "private" && mode != "balanced" && mode != "fast") return "error: unknown mode";
    std::lock_guard lock(impl_->mu);
    if (impl_->mode == mode) return "ok";
    impl_->mode = std::string(mode);
    impl_->reroute();
    return "ok";
}

void RelayEngine::routeChanged() {
    std::lock_guard lock(impl_->mu);
    impl_->reroute();
}

std::string RelayEngine::transportMode() {
    std::lock_guard lock(impl_->mu);
    return impl_->mode;
}

std::string RelayEngine::transportState() {
    std::lock_guard lock(impl_->mu);
    return impl_->transportState();
}

std::string RelayEngine::firstContactPublic(int identity, int counter) {
    if (counter < 0) return "error: bad counter";
    auto mine = impl_->keys->identitySecret(identity);
    if (!mine) return "error: no identity " + std::to_string(identity);
    return toHex(publicOf(firstContactSecret(*mine, static_cast<std::uint32_t>(counter))));
}

std::string RelayEngine::roomDoorPublic(std::string_view roomSecret) {
    auto secret = secretFromHex(roomSecret);
    if (!secret) return "error: bad room key";
    return toHex(publicOf(roomDoorSecret(*secret)));
}

}  // namespace vesk::relay
