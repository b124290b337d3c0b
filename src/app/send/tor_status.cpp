#include "app/send/tor_status.h"

#include <charconv>
#include <vector>

namespace zenfa {

namespace {
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

std::int64_t intOr0(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}
}  // namespace

TorLine parseTorLine(std::string_view line) {
    TorLine parsed;
    if (line.empty()) return parsed;
    const auto fields = fieldsOf(line);
    const std::string_view word = fields[0];
    if (word == "starting") parsed.status = TorState::starting;
    else if (word == "bootstrapped") parsed.status = TorState::bootstrapped;
    else if (word == "publishing") parsed.status = TorState::publishing;
    else if (word == "reachable") parsed.status = TorState::reachable;
    if (fields.size() >= 2) parsed.percent = intOr0(fields[1]);
    parsed.usable = fields.size() >= 4 && fields[3] == "1";
    if (fields.size() >= 5) parsed.generation = intOr0(fields[4]);
    return parsed;
}

std::string torStateWord(TorState s) {
    switch (s) {
        case TorState::starting: return "starting";
        case TorState::bootstrapped: return "bootstrapped";
        case TorState::publishing: return "publishing";
        case TorState::reachable: return "reachable";
        case TorState::off: break;
    }
    return "";
}

}  // namespace zenfa
