// Plain values with which the program talks about Tor bridges: what the user
// chose, the kept settings, the engine's bridge report and its verdict on
// pasted lines. No I/O here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zenfa {

// The way into Tor, in the order the engine-mode mapping uses. `auto_` is
// stored as "auto" (a C++ keyword cannot name it).
enum class BridgeChoice { auto_, direct, friend_, torProject, builtin, snowflake };

// The stored name: "auto", "direct", "friend", "torProject", "builtin", "snowflake".
std::string bridgeChoiceName(BridgeChoice choice);
// The choice whose name equals the text exactly; nothing otherwise.
std::optional<BridgeChoice> parseBridgeChoice(const std::optional<std::string>& text);

struct BridgeSetup {
    BridgeChoice choice = BridgeChoice::auto_;
    std::string friendLines;     // joined with "\n"
    std::string torProjectLines; // joined with "\n"
    std::string consent = "ask"; // "ask", "yes" or "no"
    bool skipDirect = false;
    bool offerAuto = false;
    bool operator==(const BridgeSetup&) const = default;
};

// The text cut at each "\n", each piece trimmed, empty pieces dropped.
std::vector<std::string> splitBridgeLines(const std::string& text);
// The bridge lines found in pasted text (a leading "Bridge " is dropped).
std::vector<std::string> bridgeLinesFrom(const std::string& text);

// (mode, JSON) that hands the setup to the engine; nothing when the choice
// has no lines to use. `builtin` is the engine's own obfs4 lines.
std::optional<std::pair<std::string, std::string>> engineMode(const BridgeSetup& setup,
                                                              const std::vector<std::string>& builtin = {});

// The setup that old settings move into (see AppStateBridges).
BridgeSetup migrateBridges(const std::string& lines, const std::optional<std::string>& bridgesOn,
                           const std::optional<std::string>& source, bool move);

// The engine's bridge report. Equality ignores `sinceMs`.
struct BridgeStatus {
    std::string mode, phase, method, source;
    std::int64_t progress = 0, attempt = 0, attempts = 0, sinceMs = 0;
    bool canSend = false, blocked = false, limited = false;
    std::string snowflake, errorCode;
    bool askConsent = false, onBridge = false, torVpn = false;

    // Never fails: anything unreadable gives the empty status.
    static BridgeStatus parse(const std::string& text);
    BridgeStatus withSince(std::int64_t ms) const;
    bool operator==(const BridgeStatus& other) const;
    std::size_t hash() const;

    bool exhausted() const { return phase == "exhausted"; }
    bool autoFailed() const { return mode == "auto" && phase == "exhausted" && !canSend; }
    bool tryingAnother() const;
    bool throughBridge() const { return phase == "connected" && !method.empty() && method != "direct"; }
    bool mayRideBridge() const { return onBridge || (!method.empty() && method != "direct"); }
};

struct BridgeLineCheck {
    std::int64_t i = -1;
    std::string state, why;
    bool broken() const { return state == "broken"; }
    bool tooLong() const { return why.find("too long") != std::string::npos; }
    bool operator==(const BridgeLineCheck&) const = default;

    // The engine's JSON list; never fails (the empty list for anything unreadable).
    static std::vector<BridgeLineCheck> parse(const std::string& text);
};

// The answer to an attempt to use a friend's lines.
struct FriendLines {
    bool taken = false;
    int found = 0;
    std::vector<BridgeLineCheck> checks;
    int broken() const;
    bool tooLong() const;
};

// A short code for the connection trail: trimmed and lower-cased; "-" when
// empty; kept when 1 to 24 of [a-z0-9_-]; else "other".
std::string codeOf(const std::string& text);

}  // namespace zenfa
