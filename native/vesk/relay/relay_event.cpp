// Nostr event id, signing and verification (OpenSSL SHA-256, libsecp256k1
// schnorrsig and extrakeys), and the event's JSON form.
#include "vesk_relay/relay_event.h"

#include <openssl/evp.h>
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>
#include <sodium.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "relay_json.h"

namespace vesk::relay {

namespace {

// One context for the whole process, randomised once; libsecp256k1 contexts
// are safe for concurrent use once made.
const secp256k1_context* context() {
    static secp256k1_context* ctx = [] {
        secp256k1_context* made = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        std::uint8_t seed[32];
        randombytes_buf(seed, sizeof seed);
        if (secp256k1_context_randomize(made, seed) != 1) throw std::runtime_error("secp256k1 context");
        sodium_memzero(seed, sizeof seed);
        return made;
    }();
    return ctx;
}

Key32 sha256(std::string_view text) {
    Key32 out{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_sha256(), nullptr) != 1 || size != 32)
        throw std::runtime_error("sha256");
    return out;
}

}  // namespace

std::string canonicalForm(const Event& event) {
    nlohmann::json tags = nlohmann::json::array();
    for (const auto& tag : event.tags) tags.push_back(tag);
    nlohmann::json form = nlohmann::json::array({0, event.pubkey, event.createdAt, event.kind, tags, event.content});
    return form.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

std::string computeEventId(const Event& event) { return toHex(sha256(canonicalForm(event))); }

void signEvent(Event& event, const Secret32& secret) {
    secp256k1_keypair keypair;
    if (secp256k1_keypair_create(context(), &keypair, secret.data()) != 1)
        throw std::runtime_error("not a signing key");
    secp256k1_xonly_pubkey xonly;
    Key32 pub{};
    if (secp256k1_keypair_xonly_pub(context(), &xonly, nullptr, &keypair) != 1 ||
        secp256k1_xonly_pubkey_serialize(context(), pub.data(), &xonly) != 1)
        throw std::runtime_error("no public key");
    event.pubkey = toHex(pub);
    Key32 id = sha256(canonicalForm(event));
    event.id = toHex(id);
    std::uint8_t aux[32];
    randombytes_buf(aux, sizeof aux);
    std::uint8_t sig[64];
    int signedOk = secp256k1_schnorrsig_sign32(context(), sig, id.data(), &keypair, aux);
    sodium_memzero(&keypair, sizeof keypair);
    if (signedOk != 1) throw std::runtime_error("signing failed");
    event.sig = toHex(sig, sizeof sig);
}

void signWithFreshKey(Event& event) {
    Secret32 secret;
    // A random 32-byte string is a valid key except with negligible odds.
    do {
        randombytes_buf(secret.data(), 32);
    } while (secp256k1_ec_seckey_verify(context(), secret.data()) != 1);
    signEvent(event, secret);
}

bool verifyEvent(const Event& event) {
    if (!isLowerHex(event.id, 64) || !isLowerHex(event.pubkey, 64) || !isLowerHex(event.sig, 128)) return false;
    std::string id;
    try {
        id = computeEventId(event);
    } catch (const std::exception&) {
        return false;  // content that is not UTF-8
    }
    if (id != event.id) return false;
    auto pub = key32FromHex(event.pubkey);
    auto idBytes = key32FromHex(event.id);
    auto sig = fromHex(event.sig);
    secp256k1_xonly_pubkey xonly;
    if (secp256k1_xonly_pubkey_parse(context(), &xonly, pub->data()) != 1) return false;
    return secp256k1_schnorrsig_verify(context(), sig->data(), idBytes->data(), 32, &xonly) == 1;
}

std::string eventToJson(const Event& event) { return eventObject(event).dump(); }

std::optional<Event> parseEvent(std::string_view json) {
    auto value = nlohmann::json::parse(json, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return eventFromObject(value);
}

nlohmann::json eventObject(const Event& event) {
    nlohmann::json tags = nlohmann::json::array();
    for (const auto& tag : event.tags) tags.push_back(tag);
    return {{"id", event.id},     {"pubkey", event.pubkey}, {"created_at", event.createdAt}, {"kind", event.kind},
            {"tags", tags},       {"content", event.content}, {"sig", event.sig}};
}

std::optional<Event> eventFromObject(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> const std::string* {
        auto it = value.find(key);
        return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* id = text("id");
    const std::string* pubkey = text("pubkey");
    const std::string* sig = text("sig");
    const std::string* content = text("content");
    if (!id || !pubkey || !sig || !content) return std::nullopt;
    if (!isLowerHex(*id, 64) || !isLowerHex(*pubkey, 64) || !isLowerHex(*sig, 128)) return std::nullopt;
    auto created = value.find("created_at");
    auto kind = value.find("kind");
    auto tags = value.find("tags");
    if (created == value.end() || !created->is_number_integer()) return std::nullopt;
    if (kind == value.end() || !kind->is_number_integer()) return std::nullopt;
    if (tags == value.end() || !tags->is_array()) return std::nullopt;
    Event event;
    event.id = *id;
    event.pubkey = *pubkey;
    event.sig = *sig;
    event.content = *content;
    if (created->is_number_unsigned()) {
        if (created->get<std::uint64_t>() > 0x7fffffffffffULL) return std::nullopt;
        event.createdAt = static_cast<std::int64_t>(created->get<std::uint64_t>());
    } else {
        event.createdAt = created->get<std::int64_t>();
        if (event.createdAt < 0) return std::nullopt;
    }
    std::int64_t k = kind->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(kind->get<std::uint64_t>(), 1u << 20))
                                                : kind->get<std::int64_t>();
    if (k < 0 || k > 65535) return std::nullopt;
    event.kind = static_cast<int>(k);
    for (const auto& tag : *tags) {
        if (!tag.is_array()) return std::nullopt;
        std::vector<std::string> items;
        for (const auto& item : tag) {
            if (!item.is_string()) return std::nullopt;
            items.push_back(item.get<std::string>());
        }
        event.tags.push_back(std::move(items));
    }
    return event;
}

}  // namespace vesk::relay
