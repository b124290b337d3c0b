#include "app/files/drop_hosts.h"

#include <cctype>

#include "core/util/json.h"

namespace zenfa {

namespace {

// "scheme://host[:port][/]" with a host of letters, digits, '.', '-' and '_'
// (or a bracketed IPv6 literal) and a port of 1 to 65535.
bool dropHostAddress(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("https://")) rest = text.substr(8);
    else if (text.starts_with("http://")) rest = text.substr(7);
    else return false;
    if (rest.ends_with('/')) rest.remove_suffix(1);
    std::string_view host = rest, port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close < 3) return false;
        for (char c : host.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        port = host.substr(close + 1);
        if (!port.empty() && !port.starts_with(':')) return false;
        if (!port.empty()) port.remove_prefix(1);
        host = {};
    } else {
        if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty() || host.size() > 253) return false;
        for (char c : host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    }
    if (!port.empty()) {
        if (port.size() > 5) return false;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return false;
    }
    return true;
}

bool dropHostLabel(std::string_view label) {
    if (label.empty() || label.size() > 16) return false;
    for (char c : label)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string_view dropHostsTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> dropHostsText(std::string_view given) {
    given = dropHostsTrimmed(given);
    if (given.empty()) return std::string();
    Json hosts = Json::object();
    if (given.front() == '{') {
        const auto parsed = parseJsonObject(given);
        if (!parsed) return std::nullopt;
        for (const auto& [label, address] : parsed->items()) {
            if (!dropHostLabel(label) || !address.is_string() || !dropHostAddress(address.get<std::string>()))
                return std::nullopt;
            hosts[label] = address;
        }
        if (hosts.empty()) return std::string();
    } else {
        if (!dropHostAddress(given)) return std::nullopt;
        hosts["f1"] = std::string(given);
    }
    return dumpJson(hosts);
}

}  // namespace zenfa
