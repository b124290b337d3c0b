#include "app/state/app_state_links.h"

#include <regex>
#include <stdexcept>

#include "app/contacts/invite_format.h"
#include "app/engine/vesk_engine.h"
#include "app/signal/signal_session.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

bool usable(const std::string& answer) { return !answer.empty() && answer.rfind("error", 0) != 0; }

QCoro::Task<std::string> cardOf(const LinkSources& sources) {
    auto making = sources.card();
    co_return co_await std::move(making);
}

}  // namespace

LinkSources engineLinkSources(VeskEngine& engine, SignalSession* session) {
    LinkSources s;
    s.card = [session] { return makePreKeyBundleB64(session); };
    s.firstContactKey = [&engine](int slot) { return engine.firstContactPk(slot); };
    s.idFromEdPub = [&engine](const std::string& hex) { return engine.idFromEdPub(hex); };
    s.onionOfKey = [&engine](const std::string& hex) { return engine.onionOfKey(hex); };
    return s;
}

QCoro::Task<std::string> buildVeskUriV2(std::string id, std::string onion, LinkSources sources) {
    auto making = cardOf(sources);
    const std::string card = co_await std::move(making);
    co_return veskUriV2(id, onion, card);
}

QCoro::Task<std::string> buildVeskUriV3(std::string id, std::string onion, int slot, LinkSources sources) {
    auto making = cardOf(sources);
    const std::string card = co_await std::move(making);
    const std::string key = sources.firstContactKey ? sources.firstContactKey(slot) : std::string();
    if (usable(key)) co_return veskUriV3(id, onion, card, key);
    auto plain = buildVeskUriV2(std::move(id), std::move(onion), std::move(sources));
    co_return co_await std::move(plain);
}

bool isPeerIdShape(const std::string& id) {
    static const std::regex shape("^[a-z]{1,16}-[a-z]{1,16}-[a-z]{1,16}$");
    return std::regex_match(id, shape);
}

std::optional<LinkFields> v4Parsed(const LsInvite& invite, const LinkSources& sources, bool bundle) {
    if (!invite.faceKey || !invite.onionKey) return std::nullopt;
    if (bundle && !invite.block) return std::nullopt;
    const std::string id = sources.idFromEdPub(toHex(*invite.faceKey));
    const std::string onion = sources.onionOfKey(toHex(*invite.onionKey));
    if (!isPeerIdShape(id) || !onion.ends_with(".onion")) return std::nullopt;
    const std::span<const std::uint8_t> identity(invite.identityKey.data(), invite.identityKey.size());
    return LinkFields{{"id", id},
                      {"onion", onion},
                      {"xpub", toHex(identity.empty() ? identity : identity.subspan(1))},
                      {"fc", toHex(invite.firstContactKey)},
                      {"v", "4"}};
}

QCoro::Task<std::string> makePreKeyBundleB64(SignalSession* session) {
    auto making = (session ? *session : SignalSession::global()).makeBundleB64();
    co_return co_await std::move(making);
}

LinkHooks& linkHooks() {
    static LinkHooks hooks;
    return hooks;
}

QCoro::Task<std::string> handleVeskUri(std::string text, bool scanned) {
    if (!linkHooks().added) co_return std::string();
    auto adding = linkHooks().added(std::move(text), scanned);
    auto [shown, added] = co_await std::move(adding);
    (void)added;
    co_return shown;
}

QCoro::Task<std::string> signalEncrypt(std::string peer, std::string text, bool onlySettled) {
    if (!linkHooks().seal) throw std::logic_error("no sealer for peers");
    auto sealing = linkHooks().seal(std::move(peer), std::move(text), onlySettled);
    co_return co_await std::move(sealing);
}

}  // namespace zenfa
