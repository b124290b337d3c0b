#include "app/engine/bridge_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>

#include "core/util/json.h"

namespace zenfa {

namespace {
constexpr std::array<const char*, 6> kChoiceNames{"auto", "direct", "friend", "torProject", "builtin", "snowflake"};

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

bool looksLikeAddress(const std::string& word) {
    const auto colon = word.rfind(':');
    if (colon == std::string::npos || colon + 1 >= word.size()) return false;
    return std::all_of(word.begin() + static_cast<long>(colon) + 1, word.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}
}  // namespace

std::string bridgeChoiceName(BridgeChoice choice) { return kChoiceNames[static_cast<std::size_t>(choice)]; }

std::optional<BridgeChoice> parseBridgeChoice(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < kChoiceNames.size(); ++i)
        if (*text == kChoiceNames[i]) return static_cast<BridgeChoice>(i);
    return std::nullopt;
}

std::vector<std::string> splitBridgeLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> bridgeLinesFrom(const std::string& text) {
    static const std::array<const char*, 8> transports{"obfs4",  "webtunnel", "snowflake",    "meek_lite",
                                                       "meek",   "obfs3",     "scramblesuit", "conjure"};
    std::vector<std::string> found;
    for (std::string line : splitBridgeLines(text)) {
        if (lower(line.substr(0, 7)) == "bridge ") line = trim(line.substr(7));
        const std::string first = lower(line.substr(0, line.find_first_of(" \t")));
        const bool known = std::any_of(transports.begin(), transports.end(), [&](const char* t) { return first == t; });
        if (known || looksLikeAddress(first)) found.push_back(line);
    }
    return found;
}

std::optional<std::pair<std::string, std::string>> engineMode(const BridgeSetup& setup,
                                                              const std::vector<std::string>& builtin) {
    const auto linesMode = [](const char* mode, const std::vector<std::string>& lines)
        -> std::optional<std::pair<std::string, std::string>> {
        if (lines.empty()) return std::nullopt;
        Json body = Json::object();
        body["lines"] = lines;
        return std::make_pair(std::string(mode), dumpJson(body));
    };
    switch (setup.choice) {
        case BridgeChoice::auto_: {
            Json body = Json::object();
            body["consent"] = setup.consent;
            body["skip_direct"] = setup.skipDirect;
            std::vector<std::string> webtunnel;
            for (const auto* text : {&setup.torProjectLines, &setup.friendLines})
                for (const auto& line : splitBridgeLines(*text))
                    if (lower(line).rfind("webtunnel ", 0) == 0) webtunnel.push_back(line);
            if (!webtunnel.empty()) body["webtunnel"] = webtunnel;
            return std::make_pair(std::string("auto"), dumpJson(body));
        }
        case BridgeChoice::direct: return std::make_pair(std::string("direct"), std::string("{}"));
        case BridgeChoice::friend_: return linesMode("own", splitBridgeLines(setup.friendLines));
        case BridgeChoice::torProject: return linesMode("moat", splitBridgeLines(setup.torProjectLines));
        case BridgeChoice::builtin: return linesMode("moat", builtin);
        case BridgeChoice::snowflake: return std::make_pair(std::string("snowflake"), std::string("{}"));
    }
    return std::nullopt;
}

BridgeSetup migrateBridges(const std::string& lines, const std::optional<std::string>& bridgesOn,
                           const std::optional<std::string>& source, bool move) {
    if (!move) return BridgeSetup{};
    BridgeSetup setup;
    setup.choice = BridgeChoice::direct;
    setup.consent = "no";
    const std::string kept = join(splitBridgeLines(lines));
    const bool moat = source && *source == "moat";
    (moat ? setup.torProjectLines : setup.friendLines) = kept;
    if (bridgesOn && *bridgesOn == "1" && !kept.empty())
        setup.choice = moat ? BridgeChoice::torProject : BridgeChoice::friend_;
    else
        setup.offerAuto = true;
    return setup;
}

BridgeStatus BridgeStatus::parse(const std::string& text) {
    BridgeStatus s;
    const auto json = parseJson(text);
    if (!json || !json->is_object()) return s;
    const auto textOf = [&](const char* key) {
        const auto it = json->find(key);
        return it != json->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto numberOf = [&](const char* key) -> std::int64_t {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_number()) return 0;
        if (it->is_number_float()) {
            const double v = std::trunc(it->get<double>());
            return std::isfinite(v) ? static_cast<std::int64_t>(v) : 0;
        }
        return it->is_number_unsigned() ? static_cast<std::int64_t>(it->get<std::uint64_t>()) : it->get<std::int64_t>();
    };
    const auto flagOf = [&](const char* key) {
        const auto it = json->find(key);
        return it != json->end() && it->is_boolean() && it->get<bool>();
    };
    s.mode = textOf("mode");
    s.phase = textOf("phase");
    s.method = textOf("method");
    s.source = textOf("source");
    s.progress = numberOf("progress");
    s.attempt = numberOf("attempt");
    s.attempts = numberOf("attempts");
    s.sinceMs = numberOf("since_ms");
    s.canSend = flagOf("can_send");
    s.blocked = flagOf("blocked");
    s.limited = flagOf("limited");
    s.snowflake = textOf("snowflake");
    s.errorCode = textOf("error_code");
    s.askConsent = flagOf("ask_consent");
    s.onBridge = flagOf("on_bridge");
    s.torVpn = flagOf("tor_vpn");
    return s;
}

BridgeStatus BridgeStatus::withSince(std::int64_t ms) const {
    BridgeStatus copy = *this;
    copy.sinceMs = ms;
    return copy;
}

bool BridgeStatus::operator==(const BridgeStatus& o) const {
    return mode == o.mode && phase == o.phase && method == o.method && source == o.source &&
           progress == o.progress && attempt == o.attempt && attempts == o.attempts && canSend == o.canSend &&
           blocked == o.blocked && limited == o.limited && snowflake == o.snowflake && errorCode == o.errorCode &&
           askConsent == o.askConsent && onBridge == o.onBridge && torVpn == o.torVpn;
}

std::size_t BridgeStatus::hash() const {
    std::size_t h = 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    const std::hash<std::string> text;
    const std::hash<std::int64_t> number;
    mix(text(mode));
    mix(text(phase));
    mix(text(method));
    mix(number(progress));
    mix(number(attempt));
    mix(number(attempts));
    mix((canSend ? 1 : 0) | (blocked ? 2 : 0) | (limited ? 4 : 0));
    mix(text(snowflake));
    mix(text(errorCode));
    mix((askConsent ? 1 : 0) | (onBridge ? 2 : 0) | (torVpn ? 4 : 0));
    return h;
}

bool BridgeStatus::tryingAnother() const {
    return mode == "auto" && (phase == "trying" || phase == "asking") && (blocked || limited || attempt > 1);
}

std::vector<BridgeLineCheck> BridgeLineCheck::parse(const std::string& text) {
    std::vector<BridgeLineCheck> checks;
    const auto json = parseJson(text);
    if (!json || !json->is_array()) return checks;
    const auto textOf = [](const Json& item, const char* key) {
        const auto it = item.find(key);
        if (it == item.end() || it->is_null()) return std::string();
        return it->is_string() ? it->get<std::string>() : dumpJson(*it);
    };
    for (const auto& item : *json) {
        if (!item.is_object()) continue;
        BridgeLineCheck check;
        if (const auto it = item.find("i"); it != item.end() && !it->is_null()) {
            if (!it->is_number()) return {};
            check.i = it->is_number_float() ? static_cast<std::int64_t>(std::trunc(it->get<double>()))
                                            : it->get<std::int64_t>();
        }
        check.state = textOf(item, "state");
        check.why = textOf(item, "why");
        checks.push_back(std::move(check));
    }
    return checks;
}

int FriendLines::broken() const {
    if (!taken) return found;
    return static_cast<int>(std::count_if(checks.begin(), checks.end(), [](const auto& c) { return c.broken(); }));
}

bool FriendLines::tooLong() const {
    return std::any_of(checks.begin(), checks.end(), [](const auto& c) { return c.broken() && c.tooLong(); });
}

std::string codeOf(const std::string& text) {
    const std::string code = lower(trim(text));
    if (code.empty()) return "-";
    const bool plain = code.size() <= 24 && std::all_of(code.begin(), code.end(), [](unsigned char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
                       });
    return plain ? code : "other";
}

}  // namespace zenfa
