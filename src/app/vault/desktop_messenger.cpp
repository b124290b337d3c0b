// The in-process message carrier.
#include "app/vault/desktop_messenger.h"

#include "core/runtime/channels.h"

namespace zenfa {

AnswerFn registryAnswer(std::string channel) {
    return [channel](MethodCall call) -> QCoro::Task<Answered> {
        auto& registry = ChannelRegistry::instance();
        if (!registry.has(channel, call.method)) co_return NotHere{};
        co_return registry.invoke(channel, call.method, call.arguments);
    };
}

QCoro::Task<std::optional<Json>> DesktopMessenger::send(std::string channel, Json message) {
    auto it = answers_.find(channel);
    if (it == answers_.end()) {
        auto passing = host_->send(std::move(channel), std::move(message));
        co_return co_await std::move(passing);
    }
    if (!message.is_object()) co_return std::nullopt;
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) co_return std::nullopt;
    MethodCall call{method->get<std::string>(), message.value("args", Json())};
    Json reply;
    try {
        auto answering = it->second(std::move(call));
        Answered answered = co_await std::move(answering);
        if (std::holds_alternative<NotHere>(answered)) co_return std::nullopt;
        reply = Json::array({std::get<Json>(std::move(answered))});
    } catch (const PlatformError& e) {
        reply = Json::array({e.code(), e.message(), e.details()});
    } catch (const std::exception& e) {
        reply = Json::array({"desktop", e.what(), nullptr});
    }
    co_return reply;
}

void DesktopMessenger::setMessageHandler(const std::string& channel, Handler handler) {
    if (handler) handlers_[channel] = handler;
    else handlers_.erase(channel);
    host_->setMessageHandler(channel, std::move(handler));
}

}  // namespace zenfa
