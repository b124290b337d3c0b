#include "app/send/msg_uid.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

namespace zenfa {

namespace {
constexpr std::string_view kUidSymbols = "0123456789abcdefghijklmnopqrstuvwxyz";

std::uint8_t secureByte() {
    // libsodium's generator is process-wide and made on its first use.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("no secure random source");
    std::uint8_t b = 0;
    randombytes_buf(&b, 1);
    return b;
}
}  // namespace

std::string msgUidFrom(const std::function<std::uint8_t()>& nextByte) {
    std::string uid;
    uid.reserve(kMsgUidLength);
    while (uid.size() < kMsgUidLength) {
        std::uint8_t b = nextByte();
        if (b >= 252) continue;
        uid.push_back(kUidSymbols[b % kUidSymbols.size()]);
    }
    return uid;
}

std::string newMsgUid() { return msgUidFrom(secureByte); }

}  // namespace zenfa
