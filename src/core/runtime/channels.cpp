#include "core/runtime/channels.h"

namespace zenfa {

ChannelRegistry& ChannelRegistry::instance() {
    static ChannelRegistry registry;
    return registry;
}

void ChannelRegistry::handle(const std::string& channel, const std::string& method, Handler handler) {
    auto key = std::make_pair(channel, method);
    if (handler) {
        handlers_[key] = std::move(handler);
    } else {
        handlers_.erase(key);
    }
}

void ChannelRegistry::drop(const std::string& channel) {
    for (auto it = handlers_.lower_bound({channel, std::string()}); it != handlers_.end() && it->first.first == channel;) {
        it = handlers_.erase(it);
    }
}

bool ChannelRegistry::has(const std::string& channel, const std::string& method) const {
    return handlers_.count({channel, method}) != 0;
}

Json ChannelRegistry::invoke(const std::string& channel, const std::string& method, const Json& arguments) const {
    auto it = handlers_.find({channel, method});
    if (it == handlers_.end()) throw MissingChannelHandler(channel, method);
    // A copy, so a handler may replace itself while it runs.
    Handler handler = it->second;
    return handler(arguments);
}

}  // namespace zenfa
