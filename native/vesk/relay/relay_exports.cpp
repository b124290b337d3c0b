// The relay-family exports of libvesk.so: thin C wrappers around the one
// process-wide RelayEngine, whose keys come from the engine's identity store.
// Built only inside the engine library (with vesk_core).
#include <atomic>
#include <cstdint>
#include <string>

#include "export.h"
#include "export_args.h"
#include "identity_store.h"
#include "result_text.h"
#include "handle_run.h"
#include "pair_run.h"
#include "tor/tor_route.h"
#include "vesk_relay/relay_engine.h"

namespace {

using vesk::relay::RelayEngine;
using vesk::relay::Secret32;

class StoreKeys : public vesk::relay::KeyBook {
public:
    std::optional<Secret32> identitySecret(int identity) override {
        auto keys = vesk::identityKeys(identity);
        if (!keys || keys->xSecret.size() != 32) return std::nullopt;
        vesk::relay::Key32 bytes{};
        std::copy(keys->xSecret.data(), keys->xSecret.data() + 32, bytes.begin());
        Secret32 secret(bytes);
        vesk::relay::wipe(bytes.data(), bytes.size());
        return secret;
    }
    std::string helloSealKey(int identity, std::string_view peerKey) override {
        auto peer = vesk::relay::key32FromHex(peerKey);
        if (!peer) return "";
        auto key = vesk::identityHelloSealKey(identity, *peer);
        return key ? vesk::relay::toHex(*key) : "";
    }
};

// Relay connections follow the engine's own tor (see EngineOptions).
vesk::relay::EngineOptions torRouted() {
    vesk::relay::EngineOptions options;
    options.torRoute = [] { return vesk::relay::TorRoute{vesk::tor::routeSocksPort()}; };
    return options;
}

RelayEngine& engine() {
    static RelayEngine relays(std::make_shared<StoreKeys>(), torRouted());
    // Goes before the engine at exit, so that a late call from the Tor side
    // finds no engine instead of a destroyed one.
    static struct Alive {
        std::atomic<bool> on{true};
        ~Alive() { on = false; }
    } alive;
    static const bool hooked = [] {
        vesk::tor::onRouteChange([] {
            if (alive.on) relays.routeChanged();
        });
        // Pair-code exchanges take the route the engine's relays take.
        vesk::relay::pairRoute([] {
            if (!alive.on) return vesk::relay::PairRoute{true, 0};
            return vesk::relay::PairRoute{relays.transportMode() != "balanced", vesk::tor::routeSocksPort()};
        });
        // So do handle calls.
        vesk::relay::handleRoute([] {
            if (!alive.on) return vesk::relay::HandleRoute{true, 0};
            return vesk::relay::HandleRoute{relays.transportMode() != "balanced", vesk::tor::routeSocksPort()};
        });
        return true;
    }();
    (void)hooked;
    return relays;
}

std::string_view text(const char* value) { return value ? std::string_view(value) : std::string_view(); }
char* answer(const std::string& value) { return vesk::resultText(value); }
// An answer that may carry a code or an invite: the working copy is wiped.
char* secretAnswer(std::string value) {
    char* out = vesk::resultText(value);
    vesk::relay::wipe(reinterpret_cast<std::uint8_t*>(value.data()), value.size());
    return out;
}
char* notBuilt(std::string_view family) { return vesk::notBuiltText(family); }

}  // namespace

VESK_EXPORT char* VeskNostrInit(const char* list) {
    return vesk::guarded([&]() -> char* {
        std::string done = engine().init(text(list));
        if (done == "ok") {
            vesk::relay::pairRelays(text(list));
            vesk::relay::handleRelays(text(list));
        }
        return answer(done);
    });
}
VESK_EXPORT char* VeskNostrKick() {
    return vesk::guarded([&]() -> char* {
        return answer(engine().kick());
    });
}
VESK_EXPORT char* VeskNostrWarmHello() {
    return vesk::guarded([&]() -> char* {
        return answer(engine().warmHello());
    });
}
// Which chat is read first only orders frames; every frame is delivered anyway.
VESK_EXPORT char* VeskNostrFirst(const char*) {
    return vesk::guarded([&]() -> char* {
        return answer("ok");
    });
}
VESK_EXPORT std::int32_t VeskFirstContactRelays() {
    return vesk::guardedValue<std::int32_t>(0, [&]() -> std::int32_t {
        return engine().firstContactRelays();
    });
}

VESK_EXPORT char* VeskNostrSend(std::int32_t identity, const char* peer, const char* frame) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().send(identity, text(peer), text(frame), false));
    });
}
VESK_EXPORT char* VeskNostrSendHidden(std::int32_t identity, const char* peer, const char* frame) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().send(identity, text(peer), text(frame), true));
    });
}
VESK_EXPORT char* VeskNostrSendDeviceOpener(std::int32_t, const char*, const char*) {
    return vesk::guarded([&]() -> char* {
        return notBuilt("device lanes");
    });
}
VESK_EXPORT char* VeskNostrSendFirstContact(std::int32_t identity, const char* peer, const char* address,
                                            const char* frame) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().sendFirstContact(identity, text(peer), text(address), text(frame)));
    });
}
VESK_EXPORT char* VeskNostrSendHello(std::int32_t identity, const char* peer, const char* address,
                                     const char* hello) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().sendHello(identity, text(peer), text(address), text(hello)));
    });
}
VESK_EXPORT char* VeskRoomSend(const char* room, const char* peer, const char* frame) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().roomSend(text(room), text(peer), text(frame)));
    });
}
VESK_EXPORT char* VeskRoomSendFirstContact(const char* room, const char* creator, const char* address,
                                           const char* frame) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().roomSendFirstContact(text(room), text(creator), text(address), text(frame)));
    });
}

VESK_EXPORT char* VeskNostrSubscribe(std::int32_t identity, const char* peer) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().subscribe(identity, text(peer), false, false));
    });
}
VESK_EXPORT char* VeskNostrSubscribeNew(std::int32_t identity, const char* peer) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().subscribe(identity, text(peer), false, true));
    });
}
VESK_EXPORT char* VeskNostrSubscribeHidden(std::int32_t identity, const char* peer) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().subscribe(identity, text(peer), true, false));
    });
}
VESK_EXPORT char* VeskNostrSubscribeHiddenNew(std::int32_t identity, const char* peer) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().subscribe(identity, text(peer), true, true));
    });
}
VESK_EXPORT char* VeskNostrUnsubscribe(std::int32_t identity, const char* peer) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().unsubscribe(identity, text(peer)));
    });
}
VESK_EXPORT char* VeskNostrSubscribeFcKey(std::int32_t identity, const char* invite, const char* key) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().subscribeFcKey(identity, text(invite), text(key)));
    });
}
VESK_EXPORT char* VeskNostrUnsubscribeFcKey(std::int32_t identity, const char* invite) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().unsubscribeFcKey(identity, text(invite)));
    });
}
VESK_EXPORT char* VeskNostrSubscribeFirstContact(std::int32_t identity, std::int32_t counter) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().subscribeFirstContact(identity, counter));
    });
}
VESK_EXPORT char* VeskRoomSubscribe(const char* room, const char* member) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().roomSubscribe(text(room), text(member)));
    });
}
VESK_EXPORT char* VeskRoomSubscribeFirstContact(const char* room) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().roomSubscribeFirstContact(text(room)));
    });
}
VESK_EXPORT char* VeskRoomUnsubscribe(const char* roomPublic) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().roomUnsubscribe(text(roomPublic)));
    });
}
VESK_EXPORT char* VeskRoomForget(const char* room, const char* members) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().roomForget(text(room), text(members)));
    });
}

VESK_EXPORT char* VeskNostrPoll() {
    return vesk::guarded([&]() -> char* {
        return answer(engine().poll());
    });
}
VESK_EXPORT char* VeskNostrAck(const char* token, const char* body) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().ack(text(token), text(body)));
    });
}
VESK_EXPORT char* VeskNostrLetHeld(std::int32_t identity, const char* peer, const char* word) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().letHeld(identity, text(peer), text(word)));
    });
}
VESK_EXPORT char* VeskNostrMarkHeld(const char* peers) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().markHeld(text(peers)));
    });
}
// Fetch order hints: every listened key is fetched on every relay anyway.
VESK_EXPORT char* VeskNostrFirstChats(const char*) {
    return vesk::guarded([&]() -> char* {
        return answer("ok");
    });
}
VESK_EXPORT char* VeskNostrPinned(const char*) {
    return vesk::guarded([&]() -> char* {
        return answer("ok");
    });
}
VESK_EXPORT char* VeskCatchupState() {
    return vesk::guarded([&]() -> char* {
        return answer(engine().catchupState());
    });
}
VESK_EXPORT char* VeskAddrCaught(std::int32_t, const char*) {
    return vesk::guarded([&]() -> char* {
        return notBuilt("device lanes");
    });
}
VESK_EXPORT char* VeskDevicePairsOn(std::int32_t) {
    return vesk::guarded([&]() -> char* {
        return notBuilt("device lanes");
    });
}
VESK_EXPORT char* VeskSendHold(std::int32_t) {
    return vesk::guarded([&]() -> char* {
        return notBuilt("device lanes");
    });
}
VESK_EXPORT char* VeskDecoyLaneNew() {
    return vesk::guarded([&]() -> char* {
        return notBuilt("device lanes");
    });
}

VESK_EXPORT char* VeskTransportMode() {
    return vesk::guarded([&]() -> char* {
        return answer(engine().transportMode());
    });
}
VESK_EXPORT char* VeskSetTransportMode(const char* mode) {
    return vesk::guarded([&]() -> char* {
        return answer(engine().setTransportMode(text(mode)));
    });
}
VESK_EXPORT char* VeskTransportState() {
    return vesk::guarded([&]() -> char* {
        return answer(engine().transportState());
    });
}

// Pair codes: the exchange runs on its own connections to the same relays.
// Answers carry invites and codes, so they leave as secret texts.
VESK_EXPORT char* VeskPairShare(const char* inviteBase64) {
    return vesk::guarded([&]() -> char* {
        return secretAnswer(vesk::relay::pairShare(text(inviteBase64)));
    });
}
VESK_EXPORT char* VeskPairJoin(const char* code, const char* inviteBase64) {
    return vesk::guarded([&]() -> char* {
        return secretAnswer(vesk::relay::pairJoin(text(code), text(inviteBase64)));
    });
}
VESK_EXPORT char* VeskPairStep(std::int64_t handle) {
    return vesk::guarded([&]() -> char* {
        return secretAnswer(vesk::relay::pairStep(handle));
    });
}
VESK_EXPORT char* VeskPairCancel(std::int64_t handle) {
    return vesk::guarded([&]() -> char* {
        return answer(vesk::relay::pairCancel(handle));
    });
}
VESK_EXPORT char* VeskDecoyPairLook(const char* codePrefix) {
    return vesk::guarded([&]() -> char* {
        return answer(vesk::relay::pairLook(text(codePrefix)));
    });
}
// A pairing seed starts listening to the peer at the pair's own addresses
// (the peer argument with the seed), as the relay sends to a seeded peer use.
VESK_EXPORT char* VeskPairSeed(std::int32_t identity, const char* peer, const char* seedHex) {
    return vesk::guarded([&]() -> char* {
        std::string_view seed = text(seedHex);
        if (!vesk::relay::isLowerHex(seed, 64)) return answer("error: bad seed");
        std::string seeded = std::string(text(peer)) + "." + std::string(seed);
        std::string done = engine().subscribe(identity, seeded, false, false);
        vesk::relay::wipe(reinterpret_cast<std::uint8_t*>(seeded.data()), seeded.size());
        return answer(done);
    });
}
