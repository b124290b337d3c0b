// The public-handle exports of libvesk.so: the handle calls of handle_run.h,
// signed with the main identity of the engine's identity store. Built only
// inside the engine library, beside the relay side's exports.
#include <array>
#include <cstdint>
#include <string>

#include "export.h"
#include "handle_run.h"
#include "identity_store.h"
#include "result_text.h"

namespace {

std::string_view text(const char* value) { return value ? std::string_view(value) : std::string_view(); }

// The calls sign with whatever main identity is loaded at the time.
void signWithStore() {
    static const bool set = [] {
        vesk::relay::HandleSigner signer;
        signer.publicKey = []() -> std::optional<std::array<std::uint8_t, 32>> {
            auto keys = vesk::identityKeys(0);
            if (!keys || !keys->canSign) return std::nullopt;
            std::array<std::uint8_t, 32> pub{};
            std::copy(keys->edPub.begin(), keys->edPub.end(), pub.begin());
            return pub;
        };
        signer.sign = [](std::span<const std::uint8_t> message, std::span<std::uint8_t, 64> signature) {
            return vesk::signWithMain(message, signature);
        };
        vesk::relay::handleSigner(std::move(signer));
        return true;
    }();
    (void)set;
}

char* answer(const std::string& value) { return vesk::resultText(value); }

}  // namespace

VESK_EXPORT char* VeskHandleClaim(const char* handle, const char* invite, const char* bio) {
    return vesk::guarded([&]() -> char* {
        signWithStore();
        return answer(vesk::relay::handleClaim(text(handle), text(invite), text(bio)));
    });
}
VESK_EXPORT char* VeskHandleRelease(const char* handle) {
    return vesk::guarded([&]() -> char* {
        signWithStore();
        return answer(vesk::relay::handleRelease(text(handle)));
    });
}
VESK_EXPORT char* VeskHandleCheck(const char* handle) {
    return vesk::guarded([&]() -> char* {
        signWithStore();
        return answer(vesk::relay::handleCheck(text(handle)));
    });
}
VESK_EXPORT char* VeskDecoyHandleCheck(const char* handle) {
    return vesk::guarded([&]() -> char* {
        return answer(vesk::relay::decoyHandleCheck(text(handle)));
    });
}
VESK_EXPORT char* VeskHandleListing(const char* handle, const char* listed, const char* name) {
    return vesk::guarded([&]() -> char* {
        signWithStore();
        return answer(vesk::relay::handleListing(text(handle), text(listed), text(name)));
    });
}
VESK_EXPORT char* VeskOwnHandleGetJSON(const char* address) {
    return vesk::guarded([&]() -> char* {
        return answer(vesk::relay::handleRecordJson(text(address)));
    });
}
// The people search of the relay web host's "/handle/search", answered from
// the listing records on the relays.
VESK_EXPORT char* VeskSearchPost(const char* address, const char* body) {
    return vesk::guarded([&]() -> char* {
        if (text(address).find("/handle/search") == std::string_view::npos) return answer("error: status 404");
        return answer(vesk::relay::handleSearch(text(body)));
    });
}
