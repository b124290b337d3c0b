// The host channels, answered in-process.
//
// On a phone the program talks to its native host through named method
// channels. On the computer every answer is given in this process: parts that
// answer a method register a handler under the channel name and method, and
// callers invoke by name without knowing who answers.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/util/json.h"

namespace zenfa {

// Nobody answers this channel and method (the caller decides what that means).
class MissingChannelHandler : public std::runtime_error {
public:
    MissingChannelHandler(const std::string& channel, const std::string& method)
        : std::runtime_error("no handler for " + channel + " " + method) {}
};

class ChannelRegistry {
public:
    using Handler = std::function<Json(const Json& arguments)>;

    static ChannelRegistry& instance();

    // Registers or replaces the handler of one method; an empty handler removes it.
    void handle(const std::string& channel, const std::string& method, Handler handler);
    // Removes every handler of a channel.
    void drop(const std::string& channel);
    bool has(const std::string& channel, const std::string& method) const;

    // Calls the handler; throws MissingChannelHandler when there is none, and
    // passes on whatever the handler throws.
    Json invoke(const std::string& channel, const std::string& method, const Json& arguments = {}) const;

private:
    std::map<std::pair<std::string, std::string>, Handler> handlers_;
};

}  // namespace zenfa
