// Reading relay messages and writing client messages (NIP-01).
#include "vesk_relay/relay_message.h"

#include <nlohmann/json.hpp>

#include "relay_json.h"

namespace vesk::relay {

namespace {

bool isText(const nlohmann::json& array, std::size_t at) { return array.size() > at && array[at].is_string(); }

// Relay words are shown in notes only; keep them short.
std::string shortText(const nlohmann::json& value) {
    std::string text = value.get<std::string>();
    if (text.size() > 300) text.resize(300);
    return text;
}

}  // namespace

std::optional<RelayMessage> parseRelayMessage(std::string_view text) {
    if (text.empty() || text.size() > kMaxRelayMessage) return std::nullopt;
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_array() || !isText(value, 0)) return std::nullopt;
    const std::string& word = value[0].get_ref<const std::string&>();
    RelayMessage message;
    if (word == "EVENT") {
        if (value.size() != 3 || !isText(value, 1)) return std::nullopt;
        auto event = eventFromObject(value[2]);
        if (!event) return std::nullopt;
        message.kind = RelayMessage::Kind::Event;
        message.subscription = value[1].get<std::string>();
        message.event = std::move(*event);
        return message;
    }
    if (word == "OK") {
        if (value.size() < 3 || !isText(value, 1) || !value[2].is_boolean()) return std::nullopt;
        if (!isLowerHex(value[1].get_ref<const std::string&>(), 64)) return std::nullopt;
        message.kind = RelayMessage::Kind::Ok;
        message.eventId = value[1].get<std::string>();
        message.accepted = value[2].get<bool>();
        if (isText(value, 3)) message.text = shortText(value[3]);
        return message;
    }
    if (word == "EOSE") {
        if (value.size() != 2 || !isText(value, 1)) return std::nullopt;
        message.kind = RelayMessage::Kind::Eose;
        message.subscription = value[1].get<std::string>();
        return message;
    }
    if (word == "CLOSED") {
        if (value.size() < 2 || !isText(value, 1)) return std::nullopt;
        message.kind = RelayMessage::Kind::Closed;
        message.subscription = value[1].get<std::string>();
        if (isText(value, 2)) message.text = shortText(value[2]);
        return message;
    }
    if (word == "NOTICE") {
        if (value.size() < 2 || !isText(value, 1)) return std::nullopt;
        message.kind = RelayMessage::Kind::Notice;
        message.text = shortText(value[1]);
        return message;
    }
    if (word == "AUTH") {
        if (value.size() < 2 || !isText(value, 1)) return std::nullopt;
        message.kind = RelayMessage::Kind::Auth;
        message.text = shortText(value[1]);
        return message;
    }
    return std::nullopt;
}

std::string eventMessage(const Event& event) {
    return nlohmann::json::array({"EVENT", eventObject(event)}).dump();
}

std::string reqMessage(const std::string& subscription, const std::vector<Filter>& filters) {
    nlohmann::json message = nlohmann::json::array({"REQ", subscription});
    for (const auto& filter : filters) {
        nlohmann::json object = nlohmann::json::object();
        if (!filter.kinds.empty()) object["kinds"] = filter.kinds;
        if (!filter.pTags.empty()) object["#p"] = filter.pTags;
        if (filter.since) object["since"] = *filter.since;
        if (filter.until) object["until"] = *filter.until;
        if (filter.limit) object["limit"] = *filter.limit;
        message.push_back(std::move(object));
    }
    return message.dump();
}

std::string closeMessage(const std::string& subscription) {
    return nlohmann::json::array({"CLOSE", subscription}).dump();
}

}  // namespace vesk::relay
