// Wallpaper file names, current and older forms.
#include "app/db/rows/wallpaper_names.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>

#include "core/util/encoding.h"

namespace zenfa {

namespace {

bool lowerHex(std::string_view text, std::size_t digits) {
    return text.size() == digits &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string freshWallLeaf() {
    Bytes bytes(16);
    randombytes_buf(bytes.data(), bytes.size());
    return "wp_" + toHex(bytes) + ".jpg";
}

bool isRandomWallName(const std::string& name) {
    std::string_view n(name);
    return n.size() == 3 + 32 + 4 && n.substr(0, 3) == "wp_" && n.substr(35) == ".jpg" && lowerHex(n.substr(3, 32), 32);
}

bool isNamedAfter(const std::string& name, const std::string& veskId) {
    std::string_view n(name);
    if (n.size() < veskId.size() + 4 || n.substr(0, veskId.size()) != veskId || n.substr(n.size() - 4) != ".jpg")
        return false;
    std::string_view middle = n.substr(veskId.size(), n.size() - veskId.size() - 4);
    return middle.empty() || (middle.front() == '_' && lowerHex(middle.substr(1), 16));
}

}  // namespace zenfa
