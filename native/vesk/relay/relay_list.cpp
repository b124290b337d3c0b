// Reading the relay list forms.
#include "vesk_relay/relay_list.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vesk::relay {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool validHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
    });
}

std::optional<RelayEndpoint> parseEndpoint(std::string_view text, int tier) {
    RelayEndpoint endpoint;
    endpoint.url = std::string(text);
    endpoint.tier = tier;
    std::string scheme = lower(text.substr(0, std::min<std::size_t>(text.size(), 6)));
    if (scheme.rfind("wss://", 0) == 0) {
        endpoint.tls = true;
        text.remove_prefix(6);
    } else if (scheme.rfind("ws://", 0) == 0) {
        text.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    std::size_t slash = text.find_first_of("/?");
    std::string_view authority = text.substr(0, slash);
    endpoint.target = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
    if (endpoint.target.front() == '?') endpoint.target.insert(endpoint.target.begin(), '/');
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {  // [v6]:port
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!validHost(host)) return std::nullopt;
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return std::nullopt;
    }
    endpoint.host = lower(host);
    endpoint.port = port.empty() ? (endpoint.tls ? "443" : "80") : std::string(port);
    endpoint.onion = endpoint.host.size() > 6 && endpoint.host.compare(endpoint.host.size() - 6, 6, ".onion") == 0;
    return endpoint;
}

}  // namespace

std::vector<RelayEndpoint> parseRelayList(std::string_view text) {
    std::vector<RelayEndpoint> out;
    int tier = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",|", start);
        std::string_view item = trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!item.empty()) {
            auto endpoint = parseEndpoint(item, tier);
            bool repeat = endpoint && std::any_of(out.begin(), out.end(), [&](const RelayEndpoint& e) {
                              return e.url == endpoint->url;
                          });
            if (endpoint && !repeat) out.push_back(std::move(*endpoint));
        }
        if (end == std::string_view::npos) break;
        if (text[end] == '|') tier = 1;
        start = end + 1;
    }
    return out;
}

}  // namespace vesk::relay
