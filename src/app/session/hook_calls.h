// Calling the session side's hooks: an unset hook is skipped, and a
// background step that fails is skipped too.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "core/util/secure_bytes.h"

namespace zenfa::hooked {

template <typename F, typename... Args>
void callIf(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

template <typename F>
void quietly(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// A text holding key material, zero-filled when it goes out of scope.
struct WipedText {
    std::string text;
    explicit WipedText(std::string t) : text(std::move(t)) {}
    ~WipedText() { wipe(text); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
};

}  // namespace zenfa::hooked
