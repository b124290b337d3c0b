#include "app/contacts/handle_registry.h"

#include <sodium.h>
#include <unicode/uchar.h>

#include "app/contacts/link_text.h"
#include "core/util/json.h"
#include "core/wire/bidi.h"

namespace zenfa {
namespace {

constexpr std::size_t kMostPeople = 20;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < s.size();) out.push_back(link_text::next(s, at));
    return out;
}

std::string textOf(const std::vector<char32_t>& points) {
    std::string out;
    for (char32_t c : points) appendUtf8(out, c);
    return out;
}

std::vector<char32_t> trimmed(std::vector<char32_t> p) {
    std::size_t b = 0, e = p.size();
    while (b < e && link_text::isSpace(p[b])) ++b;
    while (e > b && link_text::isSpace(p[e - 1])) --e;
    return {p.begin() + static_cast<std::ptrdiff_t>(b), p.begin() + static_cast<std::ptrdiff_t>(e)};
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Runs of white space made one blank, none at either end.
std::vector<char32_t> foldedSpaces(const std::vector<char32_t>& points) {
    std::vector<char32_t> folded;
    bool blank = false;
    for (char32_t c : points) {
        if (link_text::isSpace(c)) {
            blank = true;
            continue;
        }
        if (blank && !folded.empty()) folded.push_back(U' ');
        blank = false;
        folded.push_back(c);
    }
    return folded;
}

// Direction marks removed, white space runs made one blank, trimmed, then
// cut to `most` code points.
std::string cleanListed(std::string_view text, std::size_t most) {
    std::vector<char32_t> folded = foldedSpaces(codePoints(wire::unmarked(text)));
    if (folded.size() > most) folded.resize(most);
    return textOf(folded);
}

// The value of `key` in the query of a link ("a=1&b=2" after the "?").
std::optional<std::string> queryValue(std::string_view link, std::string_view key) {
    const std::size_t q = link.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view rest = link.substr(q + 1);
    while (true) {
        const std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == key) return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

// The "names" entry of `handle` when the record is an object whose "names" is one.
const Json* namesEntry(const Json& record, std::string_view handle) {
    if (!record.is_object()) return nullptr;
    const Json* names = jsonObject(record, "names");
    if (!names || !names->is_object()) return nullptr;
    auto it = names->find(std::string(handle));
    return it == names->end() ? nullptr : &*it;
}

}  // namespace

std::uint32_t secureBelow(std::uint32_t bound) { return randombytes_uniform(bound); }

bool handleShape(std::string_view text) {
    if (text.size() < 3 || text.size() > 20) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string registryAddress(std::string_view host, std::string_view path) {
    return "https://" + std::string(host) + std::string(path);
}

std::optional<std::string> inviteFromRegistryJson(std::string_view record, std::string_view handle,
                                                  const IdOfKey& idOfKey, const FaceOfLink& faceOfLink) {
    try {
        auto json = parseJson(record);
        if (!json) return std::nullopt;
        const Json* entry = namesEntry(*json, handle);
        if (!entry || !entry->is_string()) return std::nullopt;
        auto invite = json->find("invite");
        if (invite == json->end() || !invite->is_string()) return std::nullopt;
        const std::string link = invite->get<std::string>();
        if (!startsWith(link, "zenfa://share")) return std::nullopt;
        const std::string key = entry->get<std::string>();
        if (queryValue(link, "v") == "4") {
            auto face = faceOfLink ? faceOfLink(link) : std::nullopt;
            if (!face || asciiLower(key) != asciiLower(*face)) return std::nullopt;
            return link;
        }
        auto id = queryValue(link, "id");
        if (!id || !idOfKey || idOfKey(key) != *id) return std::nullopt;
        return link;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::string> resolveHandle(std::string handle, std::string host, RegistryFetch fetch, IdOfKey idOfKey,
                                       FaceOfLink faceOfLink) {
    handle = asciiLower(handle);
    if (!handleShape(handle)) co_return "error: that is not a handle";
    std::string answer;
    try {
        answer = co_await fetch(registryAddress(host, std::string(kHandleRecordPath) + handle));
    } catch (...) {
        co_return "error: couldn't reach the registry";
    }
    const std::string nobody = "error: nobody has claimed @" + handle;
    if (startsWith(answer, "error:")) {
        if (answer.find("status 404") != std::string::npos) co_return nobody;
        if (answer.find("status 429") != std::string::npos) co_return "error: the registry is busy";
        co_return "error: couldn't reach the registry";
    }
    auto link = inviteFromRegistryJson(answer, handle, idOfKey, faceOfLink);
    co_return link ? *link : nobody;
}

std::string_view handleAtRegistryName(HandleAtRegistry at) {
    switch (at) {
    case HandleAtRegistry::mine: return "mine";
    case HandleAtRegistry::stale: return "stale";
    case HandleAtRegistry::foreign: return "foreign";
    case HandleAtRegistry::missing: return "missing";
    case HandleAtRegistry::unknown: return "unknown";
    }
    return "unknown";
}

HandleAtRegistry judgeHandle(std::string_view answer, std::string_view handle, std::string_view currentInvite,
                             std::string_view faceKeyHex) {
    if (startsWith(answer, "error"))
        return answer.find("status 404") != std::string_view::npos ? HandleAtRegistry::missing
                                                                   : HandleAtRegistry::unknown;
    try {
        auto json = parseJson(answer);
        if (!json) return HandleAtRegistry::unknown;
        const Json* entry = namesEntry(*json, handle);
        if (!entry || !entry->is_string() || faceKeyHex.empty()) return HandleAtRegistry::unknown;
        if (asciiLower(entry->get<std::string>()) != asciiLower(faceKeyHex)) return HandleAtRegistry::foreign;
        auto invite = json->find("invite");
        const bool same = invite != json->end() && invite->is_string() && invite->get<std::string>() == currentInvite;
        return same ? HandleAtRegistry::mine : HandleAtRegistry::stale;
    } catch (...) {
        return HandleAtRegistry::unknown;
    }
}

std::optional<std::string> handleFromInput(std::string_view text, std::string_view host) {
    std::string t = asciiLower(textOf(trimmed(codePoints(text))));
    if (t.empty()) return std::nullopt;
    std::string_view rest = t;
    if (startsWith(rest, "https://")) rest.remove_prefix(8);
    if (startsWith(rest, "http://")) rest.remove_prefix(7);
    const std::string hostAt = asciiLower(host) + "/@";
    if (!host.empty() && startsWith(rest, hostAt)) rest.remove_prefix(hostAt.size() - 1);
    if (!startsWith(rest, "@")) return std::nullopt;
    rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (!handleShape(rest)) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> peopleQuery(std::string_view text) {
    std::vector<char32_t> points = trimmed(codePoints(text));
    for (char32_t& c : points) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    if (!points.empty() && points.front() == U'@') points.erase(points.begin());
    const std::vector<char32_t> joined = foldedSpaces(points);
    std::size_t letters = 0;
    for (char32_t c : joined) {
        const auto u = static_cast<UChar32>(c);
        if (u_isalpha(u) || u_isdigit(u)) ++letters;
        else if (c != U' ' && c != U'_' && c != U'-' && c != U'.') return std::nullopt;
    }
    if (joined.size() < 3 || joined.size() > 32 || letters < 3) return std::nullopt;
    return textOf(joined);
}

std::vector<PublicHandle> parsePeople(std::string_view answer) {
    try {
        auto json = parseJsonObject(answer);
        if (!json) return {};
        const Json* results = jsonArray(*json, "results");
        if (!results || !results->is_array()) return {};
        std::vector<PublicHandle> out;
        for (const Json& entry : *results) {
            if (out.size() >= kMostPeople) break;
            if (!entry.is_object()) continue;
            auto handle = entry.find("handle");
            if (handle == entry.end() || !handle->is_string() || !handleShape(handle->get<std::string>())) continue;
            PublicHandle p;
            p.handle = handle->get<std::string>();
            p.name = cleanListed(jsonString(entry, "name"), 40);
            p.bio = cleanListed(jsonString(entry, "bio"), 121);
            auto verified = entry.find("verified");
            p.verified = verified != entry.end() && verified->is_boolean() && verified->get<bool>();
            p.fp = cleanListed(jsonString(entry, "fp"), 9);
            out.push_back(std::move(p));
        }
        return out;
    } catch (...) {
        return {};
    }
}

QCoro::Task<PeopleFound> searchPeople(std::string query, std::string host, RegistryPost post) {
    auto q = peopleQuery(query);
    if (!q) co_return PeopleFound{};
    std::string answer;
    try {
        Json body = Json::object();
        body["q"] = *q;
        answer = co_await post(registryAddress(host, kPeopleSearchPath), dumpJson(body));
    } catch (...) {
        co_return PeopleFound{PeopleError::unreachable, {}};
    }
    if (startsWith(answer, "error:")) {
        PeopleError e = answer.find("status 429") != std::string::npos ? PeopleError::busy
                        : answer.find("tor") != std::string::npos      ? PeopleError::offline
                                                                       : PeopleError::unreachable;
        co_return PeopleFound{e, {}};
    }
    co_return PeopleFound{PeopleError::none, parsePeople(answer)};
}

bool looksLikePerson(std::string_view text) {
    auto t = trimmed(codePoints(text));
    return !t.empty() && t.front() == U'@';
}

}  // namespace zenfa
