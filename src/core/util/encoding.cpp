#include "core/util/encoding.h"

#include <sodium.h>

namespace zenfa {

namespace {
int sodiumVariant(Base64 variant) {
    switch (variant) {
        case Base64::Standard: return sodium_base64_VARIANT_ORIGINAL;
        case Base64::StandardUnpadded: return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
        case Base64::Url: return sodium_base64_VARIANT_URLSAFE;
        case Base64::UrlUnpadded: return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    }
    return sodium_base64_VARIANT_ORIGINAL;
}
}  // namespace

std::string toHex(std::span<const std::uint8_t> bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.pop_back();
    return out;
}

std::optional<Bytes> fromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    if (hex.empty()) return Bytes{};
    Bytes out(hex.size() / 2);
    size_t written = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &written, &end) != 0 ||
        written != out.size() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return out;
}

std::string toBase64(std::span<const std::uint8_t> bytes, Base64 variant) {
    const int v = sodiumVariant(variant);
    std::string out(sodium_base64_encoded_len(bytes.size(), v), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), v);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::optional<Bytes> fromBase64(std::string_view text, Base64 variant) {
    if (text.empty()) return Bytes{};
    Bytes out(text.size() / 4 * 3 + 3);
    size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end,
                          sodiumVariant(variant)) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

}  // namespace zenfa
