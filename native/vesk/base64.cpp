// Base64 through libsodium's constant-time codec.
#include "base64.h"

#include "crypto.h"

namespace vesk {
namespace {

int variantOf(Base64Form form) {
  return form == Base64Form::Standard ? sodium_base64_VARIANT_ORIGINAL
                                      : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

std::optional<SecretBytes> decode(std::string_view text, int variant) {
  SecretBytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, variant) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.truncate(length);
  return bytes;
}

}  // namespace

std::string toBase64(std::span<const std::uint8_t> bytes, Base64Form form) {
  ensureSodium();
  int variant = variantOf(form);
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.resize(text.size() - 1);  // the codec's NUL
  return text;
}

std::optional<SecretBytes> fromBase64(std::string_view text, Base64Form form) {
  ensureSodium();
  if (auto bytes = decode(text, variantOf(form))) return bytes;
  if (form == Base64Form::Standard) return decode(text, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  return std::nullopt;
}

}  // namespace vesk
