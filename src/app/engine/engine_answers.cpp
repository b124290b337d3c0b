#include "app/engine/engine_answers.h"

#include <charconv>

#include "core/util/json.h"

namespace zenfa {

namespace {
std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return std::nullopt;
}

std::optional<std::int64_t> integerText(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return value;
}

std::vector<std::string> splitAt(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto next = text.find(at, start);
        parts.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos) break;
        start = next + 1;
    }
    return parts;
}
}  // namespace

RelayPoll parseRelayPoll(const std::string& text) {
    RelayPoll poll;
    const auto json = parseJson(text);
    if (!json || !json->is_object()) return poll;
    const auto k = json->find("k");
    const auto m = json->find("m");
    if (k == json->end() || !k->is_string() || m == json->end() || !m->is_array()) return poll;
    poll.token = k->get<std::string>();
    int index = -1;
    for (const auto& frame : *m) {
        ++index;
        if (!frame.is_object()) continue;
        const auto t = frame.find("t");
        const auto c = frame.find("c");
        if (t == frame.end() || c == frame.end() || !t->is_string() || !c->is_string()) continue;
        poll.msgs.emplace_back(c->get<std::string>(), t->get<std::string>());
        poll.places.push_back(index);

        std::optional<std::pair<std::int64_t, std::int64_t>> window;
        if (const auto u = frame.find("u"); u != frame.end()) {
            const auto until = wholeNumber(*u);
            if (until && *until > 0) {
                std::int64_t from = 0;
                if (const auto f = frame.find("f"); f != frame.end()) {
                    const auto fv = wholeNumber(*f);
                    if (fv && *fv >= 1 && *fv <= *until) from = *fv;
                }
                window.emplace(from, *until);
            }
        }
        poll.reached.push_back(window);

        std::optional<std::int64_t> at;
        if (const auto a = frame.find("a"); a != frame.end()) {
            const auto seconds = wholeNumber(*a);
            if (seconds && *seconds > 0) at = *seconds * 1000;
        }
        poll.written.push_back(at);
    }
    return poll;
}

std::string ackBody(const std::vector<int>& failed, const std::vector<std::string>& mediaIds,
                    const std::vector<int>& held) {
    if (held.empty()) return dumpJson(Json(failed));
    Json body = Json::object();
    body["f"] = failed;
    body["h"] = held;
    body["g"] = mediaIds;
    return dumpJson(body);
}

std::pair<std::int64_t, std::int64_t> parseCatchupState(const std::string& text) {
    const auto parts = splitAt(text, ' ');
    if (parts.size() < 2) return {0, 0};
    const auto a = integerText(parts[0]), b = integerText(parts[1]);
    if (!a || !b) return {0, 0};
    return {*a, *b};
}

std::optional<FileProgress> parseFileProgress(const std::string& text) {
    const auto parts = splitAt(text, ' ');
    if (parts.size() < 2) return std::nullopt;
    const auto done = integerText(parts[0]), total = integerText(parts[1]);
    if (!done || !total || *total <= 0) return std::nullopt;
    return FileProgress{*done, parts.size() > 2 && parts[2] == "1", *total};
}

std::string onionOfStart(const std::string& answer) { return answer == "client" ? "" : answer; }

std::vector<std::string> splitLines(const std::string& text) {
    if (text.empty()) return {};
    return splitAt(text, '\n');
}

}  // namespace zenfa
