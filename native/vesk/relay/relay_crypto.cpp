// X25519 (libsodium), HKDF and HMAC over SHA-256 (OpenSSL) and
// XChaCha20-Poly1305 (libsodium) for relay channels.
#include "vesk_relay/relay_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include <stdexcept>

namespace vesk::relay {

namespace {

constexpr std::string_view kPairSalt = "vesk relay pair v1";
constexpr std::string_view kDropSalt = "vesk relay drop v1";

void sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium did not start");
}

// HKDF-SHA256 into `out`.
void hkdf(const std::uint8_t* ikm, std::size_t ikmSize, std::string_view salt, std::string_view info,
          std::uint8_t* out, std::size_t outSize) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf) throw std::runtime_error("no HKDF");
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx) throw std::runtime_error("no HKDF context");
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm), ikmSize),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
        OSSL_PARAM_construct_end()};
    int ok = EVP_KDF_derive(ctx, out, outSize, params);
    EVP_KDF_CTX_free(ctx);
    if (ok != 1) throw std::runtime_error("HKDF failed");
}

std::string hmacHex(const Secret32& key, std::string_view data) {
    std::uint8_t out[32];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), 32, reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
              &size) ||
        size != 32)
        throw std::runtime_error("HMAC failed");
    return toHex(out, 32);
}

std::string aeadSeal(const std::uint8_t* key, std::string_view address, std::string_view plain, Bytes prefix) {
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    randombytes_buf(nonce, sizeof nonce);
    std::size_t head = prefix.size();
    prefix.insert(prefix.end(), nonce, nonce + sizeof nonce);
    prefix.resize(head + sizeof nonce + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        prefix.data() + head + sizeof nonce, &written, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(address.data()), address.size(), nullptr, nonce, key);
    prefix.resize(head + sizeof nonce + written);
    return toBase64(prefix);
}

std::optional<std::string> aeadOpen(const std::uint8_t* key, std::string_view address, const Bytes& sealed,
                                    std::size_t head) {
    constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    if (sealed.size() < head + nonceSize + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
    const std::uint8_t* nonce = sealed.data() + head;
    const std::uint8_t* cipher = nonce + nonceSize;
    std::size_t cipherSize = sealed.size() - head - nonceSize;
    std::string plain(cipherSize - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
                                                   cipher, cipherSize,
                                                   reinterpret_cast<const unsigned char*>(address.data()),
                                                   address.size(), nonce, key) != 0)
        return std::nullopt;
    plain.resize(length);
    return plain;
}

}  // namespace

Key32 publicOf(const Secret32& secret) {
    sodiumReady();
    Key32 pub{};
    crypto_scalarmult_base(pub.data(), secret.data());
    return pub;
}

std::optional<PairKeys> pairKeys(const Secret32& mine, const Key32& theirs, const std::optional<Key32>& seed,
                                 std::string_view domain) {
    sodiumReady();
    std::uint8_t ikm[64];
    if (crypto_scalarmult(ikm, mine.data(), theirs.data()) != 0) return std::nullopt;
    std::size_t ikmSize = 32;
    if (seed) {
        std::copy(seed->begin(), seed->end(), ikm + 32);
        ikmSize = 64;
    }
    std::uint8_t okm[64];
    hkdf(ikm, ikmSize, kPairSalt, domain, okm, sizeof okm);
    sodium_memzero(ikm, sizeof ikm);
    PairKeys keys;
    std::copy(okm, okm + 32, keys.contentKey.data());
    Secret32 addressKey;
    std::copy(okm + 32, okm + 64, addressKey.data());
    sodium_memzero(okm, sizeof okm);
    // Each direction is named by its recipient, so the two sides' addresses differ.
    keys.addressToMine = hmacHex(addressKey, "to:" + toHex(publicOf(mine)));
    keys.addressToTheirs = hmacHex(addressKey, "to:" + toHex(theirs));
    return keys;
}

std::string dropAddress(const Key32& dropPublic) {
    std::string data(kDropSalt);
    data.append(dropPublic.begin(), dropPublic.end());
    std::uint8_t out[32];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out, &size, EVP_sha256(), nullptr);
    return toHex(out, 32);
}

std::string sealForPair(const Secret32& contentKey, std::string_view address, std::string_view plain) {
    sodiumReady();
    return aeadSeal(contentKey.data(), address, plain, {});
}

std::optional<std::string> openFromPair(const Secret32& contentKey, std::string_view address,
                                        std::string_view content) {
    auto sealed = fromBase64(content);
    if (!sealed) return std::nullopt;
    return aeadOpen(contentKey.data(), address, *sealed, 0);
}

namespace {
std::optional<Secret32> dropKey(const Secret32& ephemeralOrDrop, const Key32& other, const Key32& ephemeralPublic,
                                const Key32& dropPublic) {
    std::uint8_t shared[32];
    if (crypto_scalarmult(shared, ephemeralOrDrop.data(), other.data()) != 0) return std::nullopt;
    std::string info(ephemeralPublic.begin(), ephemeralPublic.end());
    info.append(dropPublic.begin(), dropPublic.end());
    Secret32 key;
    hkdf(shared, sizeof shared, kDropSalt, info, key.data(), 32);
    sodium_memzero(shared, sizeof shared);
    return key;
}
}  // namespace

std::string sealForDrop(const Key32& dropPublic, std::string_view address, std::string_view plain) {
    sodiumReady();
    Secret32 ephemeral;
    randombytes_buf(ephemeral.data(), 32);
    Key32 ephemeralPublic = publicOf(ephemeral);
    auto key = dropKey(ephemeral, dropPublic, ephemeralPublic, dropPublic);
    if (!key) throw std::invalid_argument("not a usable first-contact key");
    return aeadSeal(key->data(), address, plain, Bytes(ephemeralPublic.begin(), ephemeralPublic.end()));
}

std::optional<std::string> openFromDrop(const Secret32& dropSecret, std::string_view address,
                                        std::string_view content) {
    sodiumReady();
    auto sealed = fromBase64(content);
    if (!sealed || sealed->size() < 32) return std::nullopt;
    Key32 ephemeralPublic{};
    std::copy(sealed->begin(), sealed->begin() + 32, ephemeralPublic.begin());
    auto key = dropKey(dropSecret, ephemeralPublic, ephemeralPublic, publicOf(dropSecret));
    if (!key) return std::nullopt;
    return aeadOpen(key->data(), address, *sealed, 32);
}

Secret32 firstContactSecret(const Secret32& identity, std::uint32_t counter) {
    Secret32 out;
    const char info[4] = {static_cast<char>(counter & 0xff), static_cast<char>((counter >> 8) & 0xff),
                          static_cast<char>((counter >> 16) & 0xff), static_cast<char>((counter >> 24) & 0xff)};
    hkdf(identity.data(), 32, "vesk first contact v1", std::string_view(info, 4), out.data(), 32);
    return out;
}

Secret32 roomDoorSecret(const Secret32& roomSecret) {
    Secret32 out;
    hkdf(roomSecret.data(), 32, "vesk room first contact v1", "", out.data(), 32);
    return out;
}

}  // namespace vesk::relay
