// The relay pass: a polled batch put in send order and filed frame by frame.
#include "app/receive/app_state_receive.h"

#include <openssl/evp.h>

#include <regex>

#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_search.h"
#include "app/receive/app_state_voice.h"
#include "app/receive/app_state_prefs.h"
#include "app/receive/filing_batch.h"
#include "app/receive/photo_book.h"
#include "app/receive/receive_errors.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "core/wire/padding.h"
#include "core/wire/room_frames.h"

namespace zenfa {

std::string routeText(RouteTo route) {
    switch (route) {
        case RouteTo::everyday: return "RouteTo.everyday";
        case RouteTo::vault: return "RouteTo.vault";
        case RouteTo::sealed: return "RouteTo.sealed";
        case RouteTo::dropped: return "RouteTo.dropped";
    }
    return "RouteTo.dropped";
}

std::string seenHash(const std::string& cipher) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(cipher.data(), cipher.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(std::span<const std::uint8_t>(digest, length));
}

bool isPreKeyWire(const std::string& cipher) {
    // Only the first four characters are needed to read the first byte.
    if (cipher.size() < 4) return false;
    auto head = fromBase64(std::string_view(cipher).substr(0, 4));
    return head && !head->empty() && (*head)[0] == 3;
}

namespace {

constexpr std::int64_t kDupHealGap = 1'800'000;  // 30 minutes
constexpr std::size_t kCountsKept = 10'000;

struct RelayFrame {
    int at = 0;
    std::string cipher;
    std::string peer;
};

const std::regex& inviteTag() {
    static const std::regex re("^f(\\d{1,4}):([0-9a-f]{32})$");
    return re;
}

std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionTypeName(e) + ": " + e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

AppStateReceive::AppStateReceive(AppState& state)
    : state_(state),
      arrivals_(std::make_unique<AppStateArrivals>(state, *this)),
      search_(std::make_unique<AppStateSearch>()),
      voice_(std::make_unique<AppStateVoice>(*this)),
      prefs_(std::make_unique<AppStatePrefs>(state)),
      photos_(std::make_unique<AppStatePhotos>(state)) {
    onionDrainedAt = Clock::current().nowMs();
    search_->everyday = [this] { return dbs().live; };
    search_->openVault = [this] { return dbs().vault; };
    search_->quiet = [this] { return hooks.quiet(); };
    search_->wipeBegun = [this] { return hooks.wipeBegun(); };
}

AppStateReceive::~AppStateReceive() = default;

ReceiveDbs AppStateReceive::dbs() const {
    ReceiveDbs d = hooks.dbs ? hooks.dbs() : ReceiveDbs{};
    if (!d.live) d.live = liveVeskDb();
    return d;
}

VeskDb& AppStateReceive::live() const {
    VeskDb* db = dbs().live;
    if (!db) throw std::runtime_error("receive: no live database");
    return *db;
}

void AppStateReceive::notify() { state_.notifyListeners(); }

// --- the batch -------------------------------------------------------------

QCoro::Task<std::set<int>> AppStateReceive::receiveRelay(Msgs msgs, std::map<int, std::string>* held,
                                                         Reaches reached, Written written) {
    std::set<int> failed;
    std::vector<RelayFrame> frames;
    for (std::size_t i = 0; i < msgs.size(); ++i) frames.push_back({int(i), msgs[i].first, msgs[i].second});
    frames = wire::inSendOrder(
        frames, [](const RelayFrame& f) { return f.peer; }, [](const RelayFrame& f) { return f.cipher; });
    frames = wire::roomsInSendOrder(
        frames,
        [](const RelayFrame& f) {
            const auto place = wire::roomFramePlace(wire::unpad(f.cipher));
            return wire::RoomPlace{place.number, place.leaves};
        },
        [](const RelayFrame& f) { return f.peer; });

    bool drainNoted = false;
    std::function<void()> arrived = [this, &drainNoted] {
        if (drainNoted) return;
        drainNoted = true;
        hooks.noteDrain();
    };
    std::vector<std::pair<int, ShelfFull>> shelfFull;
    const std::size_t n = frames.size();
    // One filing pass at a time, so that another pass never writes into this
    // batch's transaction.
    auto turn = co_await filingTurns_.enter("filing");
    FilingBatch batch;
    co_await batch.begin(dbs());
    for (std::size_t i = 0; i < n; ++i) {
        const RelayFrame& f = frames[i];
        trace("relay frame " + std::to_string(i + 1) + " of " + std::to_string(n));
        const Reach reach = std::size_t(f.at) < reached.size() && reached[f.at]
                                ? Reach(wire::Reached{reached[f.at]->first, reached[f.at]->second})
                                : Reach();
        const std::optional<std::int64_t> wrappedAt =
            std::size_t(f.at) < written.size() ? written[f.at] : std::nullopt;
        std::exception_ptr error;
        co_await batch.beginFrame();
        try {
            co_await receiveRelayOne(f.cipher, f.peer, arrived, reach, false, wrappedAt);
            batch.keepFrame();
            trace("relay frame " + std::to_string(i + 1) + " filed");
            continue;
        } catch (const KnockWaits&) {
            batch.keepFrame();
            failed.insert(f.at);
            continue;
        } catch (const FirstWaits&) {
            batch.keepFrame();
            failed.insert(f.at);
            continue;
        } catch (const ShelfFull& full) {
            batch.keepFrame();
            shelfFull.emplace_back(f.at, full);
            continue;
        } catch (...) {
            error = std::current_exception();
        }
        // Only this frame's own writes go; what it opened stays in the
        // opened store for its next try.
        batch.dropFrame();
        const std::string what = errorText(error);
        trace("relay: one not kept, it comes again (" + what + ")");
        if (co_await failedOnce(seenHash(f.cipher), f.peer, what)) failed.insert(f.at);
    }

    std::map<std::string, bool> stillFull;
    for (const auto& [at, full] : shelfFull) {
        if (!full.peer) {
            failed.insert(at);
            continue;
        }
        auto known = stillFull.find(*full.peer);
        if (known == stillFull.end()) {
            bool isFull = false;
            try {
                isFull = (co_await fullShelves(*full.peer)).contains(*full.peer);
            } catch (...) {
                isFull = false;
            }
            known = stillFull.emplace(*full.peer, isFull).first;
        }
        if (known->second && held) (*held)[at] = full.mediaId;
        else failed.insert(at);
    }
    if (!batch.commit()) {
        // Nothing of the batch is sure to be kept: all of it comes again.
        trace("relay: batch not kept, it comes again");
        for (const auto& f : frames) failed.insert(f.at);
        if (held) held->clear();
    }
    co_return failed;
}

QCoro::Task<bool> AppStateReceive::failedOnce(std::string hash, std::string peer, std::string error) {
    if (tries_.size() > kCountsKept) tries_.clear();
    const int tries = ++tries_[hash];
    if (tries < kMostTries) co_return true;
    tries_.erase(hash);
    opened.remove(hash);
    trace("relay: set aside after " + std::to_string(tries) + " tries (" + error + ")");
    setAside_.push_back({hash, peer, error, Clock::current().nowMs()});
    while (setAside_.size() > kSetAsideKept) setAside_.pop_front();
    try {
        co_await live().markSeen(hash);
    } catch (...) {
        // Not marked: the engine offers it again and it is set aside again.
    }
    co_return false;
}

QCoro::Task<int> AppStateReceive::relayTick(VeskEngine& engine) {
    RelayPoll poll = engine.nostrPoll();
    if (poll.token.empty() && poll.msgs.empty()) co_return 0;
    std::map<int, std::string> held;
    const std::set<int> failed = co_await receiveRelay(poll.msgs, &held, poll.reached, poll.written);
    std::vector<int> failedPlaces, heldPlaces;
    std::vector<std::string> mediaIds;
    auto placeOf = [&](int at) { return std::size_t(at) < poll.places.size() ? poll.places[at] : at; };
    for (int at : failed) failedPlaces.push_back(placeOf(at));
    for (const auto& [at, media] : held) {
        heldPlaces.push_back(placeOf(at));
        mediaIds.push_back(media);
    }
    if (!poll.token.empty()) {
        const std::string answer = engine.nostrAck(poll.token, failedPlaces, mediaIds, heldPlaces);
        if (answer != "ok") trace("relay: ack not taken (" + answer + ")");
    }
    co_return int(poll.msgs.size());
}

// --- one frame --------------------------------------------------------------

QCoro::Task<void> AppStateReceive::receiveRelayOne(std::string cipher, std::string peer,
                                                   std::function<void()> arrived, Reach reached, bool again,
                                                   std::optional<std::int64_t> wrappedAt) {
    const std::int64_t epoch = sessionEpoch;
    const std::string hash = seenHash(cipher);
    if (co_await live().alreadySeen(hash)) {
        arrived();
        co_return;
    }
    TaggedFrame t;
    t.tag = peer;
    t.cipher = cipher;
    t.hash = hash;
    t.epoch = epoch;
    t.reached = reached;
    t.wrappedAt = wrappedAt;
    t.arrived = arrived;
    if (hooks.isDevTag(peer)) {
        t.road = Road::dev;
        co_await tagged(std::move(t));
        arrived();
        co_return;
    }
    if (hooks.isDeviceTag(peer)) {
        t.road = Road::device;
        co_await tagged(std::move(t));
        co_return;
    }
    if (peer.rfind("room:", 0) == 0 || peer.rfind("roomfc:", 0) == 0) {
        t.road = Road::room;
        t.cipher = wire::unpad(cipher);
        co_await tagged(std::move(t));  // a busy room's knock throws KnockWaits
        co_await live().markSeen(hash);
        notify();
        arrived();
        co_return;
    }
    if (peer == "firstcontact" && cipher.rfind("zhl:", 0) == 0) {
        if (cipher.size() > 68 && cipher.find('|') == 68) {
            t.road = Road::hello;
            t.helloKey = cipher.substr(4, 64);
            t.hello = cipher.substr(69);
            co_await tagged(std::move(t));
            co_return;
        }
        co_await live().markSeenLong(hash);
        arrived();
        co_return;
    }
    std::smatch m;
    if (std::regex_match(peer, m, inviteTag())) {
        t.road = Road::invite;
        t.identity = std::stoi(m[1].str());
        t.inviteId = m[2].str();
        co_await tagged(std::move(t));
        co_return;
    }
    if (!cipher.empty() && cipher[0] == '{') {
        t.road = Road::bundleCtl;
        t.cipher = wire::unpad(cipher);
        co_await tagged(std::move(t));
        co_await live().markSeen(hash);
        arrived();
        co_return;
    }
    if (hooks.linkedRole()) {
        arrived();
        co_return;
    }
    co_await signalFrame(std::move(cipher), std::move(peer), hash, epoch, std::move(arrived), reached, again,
                         wrappedAt);
}

QCoro::Task<void> AppStateReceive::tagged(TaggedFrame frame) {
    auto it = hooks.roads.find(frame.road);
    if (it == hooks.roads.end() || !it->second) {
        static const char* names[] = {"dev", "device", "room", "room knock", "hello", "invite", "bundle control"};
        throw NoOwner(names[int(frame.road)]);
    }
    const Road road = frame.road;
    co_await it->second(std::move(frame));
    if (road == Road::dev) notify();
}

QCoro::Task<void> AppStateReceive::signalFrame(std::string cipher, std::string tag, std::string hash,
                                               std::int64_t epoch, std::function<void()> arrived, Reach reached,
                                               bool again, std::optional<std::int64_t> wrappedAt) {
    const bool first = tag == "firstcontact";
    std::optional<std::string> peer, plain, parked;
    if (auto kept = opened.get(hash)) {
        peer = kept->id;
        plain = kept->plain;
        if (kept->parked) parked = kept->id;
    } else if (!first) {
        if (auto it = peerOfKey.find(tag); it != peerOfKey.end()) peer = it->second;
    }
    if (!plain && peer) {
        FullShelves full = co_await fullShelves(*peer);
        plain = co_await open(*peer, cipher, std::move(full), true);
        if (plain) keepOpened(hash, *peer, *plain, epoch);
    }
    if (!plain) {
        FullShelves full = co_await fullShelves();
        auto got = co_await openKnown(cipher, std::move(full), peer);
        if (got) {
            keepOpened(hash, got->first, got->second, epoch);
            peer = got->first;
            plain = got->second;
            if (!first) peerOfKey[tag] = got->first;
        }
    }
    if (!plain) {
        auto got = co_await openParked(cipher);
        if (got) {
            keepOpened(hash, got->first, got->second, epoch, true);
            peer = got->first;
            plain = got->second;
            parked = got->first;
        }
    }
    if (plain && parked) {
        const wire::UnwrappedMessage message = wire::unwrapMessage(*plain);
        const auto key = co_await parkedKey(*parked, message.senderXPub.value_or(""));
        if (!key) {
            co_await live().markSeen(hash);
            opened.remove(hash);
            arrived();
            co_return;
        }
        if (!first) {
            auto it = peerOfKey.find(tag);
            bool point = it == peerOfKey.end() || it->second == *parked;
            if (!point && !hooks.vaultKeeps(it->second) && !(co_await live().isAccepted(it->second))) point = true;
            if (point) peerOfKey[tag] = *parked;
        }
        co_await live().upsertContact(*parked, message.senderOnion.value_or(""), *key, 0);
        hooks.refreshContacts();
        trace("relay: recovered deleted peer " + *parked + " into requests");
    }
    if (!plain) {
        const bool counts = true;
        const bool prekey = isPreKeyWire(cipher);
        if (prekey && hooks.backPair) {
            std::optional<BackPaired> paired;
            std::optional<std::string> refusedWhy;
            std::exception_ptr threw;
            try {
                paired = co_await hooks.backPair(cipher, reached);
            } catch (const FirstRefused& refused) {
                refusedWhy = refused.reason;
            } catch (...) {
                threw = std::current_exception();
            }
            trace(std::string("nostr: back-pair ") + (paired ? "ok" : "failed"));
            if (refusedWhy) {
                hooks.firstFailed(*refusedWhy);
                co_await live().markSeenLong(hash);
                co_return;
            }
            if (threw) {
                if (!first) std::rethrow_exception(threw);
                trace("nostr: back-pair threw (" + errorText(threw) + ")");
                hooks.firstFailed("file");
                if (!again) {
                    const bool kept = hooks.keepFirst && co_await hooks.keepFirst(hash, cipher, reached);
                    if (!kept) std::rethrow_exception(threw);
                }
                throw FirstWaits();
            }
            if (paired) {
                if (!first) peerOfKey[tag] = paired->peer;
                co_await live().markSeen(hash);
                if (routeCounts(paired->route)) arrived();
                co_return;
            }
        }
        if (first && prekey) {
            if (again) throw FirstWaits();
            if (hooks.keepFirst && co_await hooks.keepFirst(hash, cipher, reached)) throw FirstWaits();
        }
        co_await strikeUndecryptable(hash, "nostr");
        if (peer && !first) {
            const std::int64_t now = Clock::current().nowMs();
            bool heal = true;
            if (hooks.takeOpenedBefore(cipher)) {
                auto it = dupHealedAt.find(*peer);
                if (it != dupHealedAt.end() && now - it->second < kDupHealGap) heal = false;
                else dupHealedAt[*peer] = now;
            }
            if (heal) hooks.healSoon(*peer);
        }
        if (counts) arrived();
        co_return;
    }

    const wire::UnwrappedMessage message = wire::unwrapMessage(*plain);
    ArrivalOptions options;
    options.reached = reached;
    options.wrappedAt = wrappedAt;
    RouteTo route = RouteTo::dropped;
    VeskDb* heldIn = nullptr;
    try {
        route = co_await arrivals_->applyIncomingPayload(*peer, message, *plain, options);
    } catch (const arrival::HeldIn& held) {
        heldIn = held.db;
    }
    if (heldIn) {
        co_await hold(*heldIn, *peer, *plain, message);
        co_await live().markSeen(hash);
        opened.remove(hash);
        arrived();
        co_return;
    }
    co_await live().markSeen(hash);
    opened.remove(hash);
    if (routeCounts(route)) {
        notify();
        arrived();
    }
}

QCoro::Task<void> AppStateReceive::strikeUndecryptable(std::string hash, std::string source) {
    if (strikes_.size() > kCountsKept) strikes_.clear();
    if (++strikes_[hash] < kStrikes) co_return;
    strikes_.erase(hash);
    trace(source + ": undecryptable, buried");
    co_await live().markSeenLong(hash);
}

}  // namespace zenfa
