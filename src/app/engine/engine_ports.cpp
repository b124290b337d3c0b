#include "app/engine/engine_ports.h"

namespace zenfa {

LinkHold& linkHold() {
    static LinkHold hold;
    return hold;
}

std::function<void(bool)>& engineSendHold() {
    static std::function<void(bool)> hold = [](bool on) { VeskEngine::instance().sendHold(on); };
    return hold;
}

std::function<bool()>& everydayHeld() {
    static std::function<bool()> held = [] { return false; };
    return held;
}

std::function<QCoro::Task<std::optional<Bytes>>(std::string)>& sessionIdentityLookup() {
    static std::function<QCoro::Task<std::optional<Bytes>>(std::string)> lookup =
        [](std::string) -> QCoro::Task<std::optional<Bytes>> { co_return std::nullopt; };
    return lookup;
}

std::string sessionKeyHex(const Bytes& key) {
    std::span<const std::uint8_t> bytes(key);
    if (bytes.size() == 33) bytes = bytes.subspan(1);
    return toHex(bytes);
}

namespace {
const char* const kHeld = "error: held";
}

QCoro::Task<std::string> AppIo::relaySend(std::int32_t identity, std::string peer, std::string text) const {
    if (linkHold().sendHeld()) co_return kHeld;
    co_return co_await engine().nostrSend(identity, std::move(peer), std::move(text));
}

QCoro::Task<std::string> AppIo::firstContactSend(std::int32_t identity, std::string peer, std::string firstContact,
                                                 std::string text) const {
    if (linkHold().sendHeld()) co_return kHeld;
    co_return co_await engine().sendFirstContact(identity, std::move(peer), std::move(firstContact), std::move(text));
}

QCoro::Task<std::string> AppIo::onionSend(std::string onion, std::string text, bool rest) const {
    if (linkHold().sendHeld()) co_return kHeld;
    co_return co_await engine().sendTo(std::move(onion), std::move(text), rest);
}

QCoro::Task<std::string> AppIo::typingSend(std::string peer, std::string text) const {
    if (linkHold().sendHeld()) co_return kHeld;
    co_return co_await engine().sendTyping(std::move(peer), std::move(text));
}

void AppIo::listen(std::int32_t identity, const std::string& key, bool fresh) const {
    engine().nostrSubscribeBg(identity, key, fresh);
}
void AppIo::listenHidden(std::int32_t identity, const std::string& key, bool fresh) const {
    engine().nostrSubscribeHiddenBg(identity, key, fresh);
}
void AppIo::unlisten(std::int32_t identity, const std::string& key) const {
    engine().nostrUnsubscribeBg(identity, key);
}
QCoro::Task<std::string> AppIo::letHeld(std::int32_t identity, std::string key, std::string word) const {
    co_return co_await engine().nostrLetHeld(identity, std::move(key), std::move(word));
}
QCoro::Task<std::string> AppIo::pinFirst(VeskEngine::IdentPeers peers) const {
    co_return co_await engine().nostrPinned(std::move(peers));
}
QCoro::Task<std::string> AppIo::markHeld(VeskEngine::IdentPeers peers) const {
    co_return co_await engine().nostrMarkHeld(std::move(peers));
}
QCoro::Task<std::string> AppIo::firstChats(VeskEngine::IdentPeers peers) const {
    co_return co_await engine().nostrFirstChats(std::move(peers));
}

QCoro::Task<std::optional<std::string>> AppIo::sessionXPub(std::string peer) const {
    const auto key = co_await sessionIdentityLookup()(std::move(peer));
    if (!key || key->empty()) co_return std::nullopt;
    co_return sessionKeyHex(*key);
}

std::string AppIo::xPub() const { return engine().myXPubkey(); }

QCoro::Task<std::string> EngineDeviceWire::send(std::int32_t identity, std::string tag, std::string text) const {
    if (everydayHeld()()) co_return "held";
    co_return co_await engine().nostrSendDevice(identity, std::move(tag), std::move(text));
}

QCoro::Task<std::string> EngineDeviceWire::sendOpener(std::int32_t identity, std::string tag,
                                                      std::string text) const {
    if (everydayHeld()()) co_return "held";
    co_return co_await engine().nostrSendDevice(identity, std::move(tag), std::move(text), true);
}

void EngineDeviceListen::listen(std::int32_t identity, const std::string& tag) const {
    engine().deviceListenBg(identity, tag, false);
}
QCoro::Task<std::string> EngineDeviceListen::seed(std::int32_t identity, std::string peer,
                                                  std::string seedHex) const {
    co_return co_await engine().pairSeed(identity, std::move(peer), std::move(seedHex));
}
void EngineDeviceListen::unlisten(std::int32_t identity, const std::string& tag) const {
    engine().deviceUnlistenBg(identity, tag);
}

QCoro::Task<std::string> EngineKnocks::knockRegister(std::string request) const {
    co_return co_await engine().knockRegister(std::move(request));
}
QCoro::Task<std::string> EngineKnocks::knockAddresses(std::string hiddenKeys) const {
    co_return co_await engine().knockAddresses(std::move(hiddenKeys));
}
QCoro::Task<std::string> EngineKnocks::knockCheck() const { co_return co_await engine().knockCheck(); }

}  // namespace zenfa
