// The message carrier of the computer build: channels that have an answer in
// this process are answered here, every other channel passes through to the
// native host unchanged.
//
// A message is a method call {"method": text, "args": value}; a reply is the
// success envelope [result] or the error envelope [code, message, details],
// or no reply at all (a message that does not decode, or a method that has
// no answer here, as on a host without that method).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include <QCoroTask>

#include "core/util/json.h"

namespace zenfa {

struct MethodCall {
    std::string method;
    Json arguments;
};

// An answer's way of saying that this method has no answer here.
struct NotHere {};
using Answered = std::variant<NotHere, Json>;
using AnswerFn = std::function<QCoro::Task<Answered>(MethodCall)>;

// An error with the code, message and details a platform answer carries.
class PlatformError : public std::runtime_error {
public:
    PlatformError(std::string code, std::string message, Json details = nullptr)
        : std::runtime_error(message), code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {}
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const Json& details() const { return details_; }

private:
    std::string code_, message_;
    Json details_;
};

// The carrier that reaches the native host.
class MessageHost {
public:
    using Handler = std::function<QCoro::Task<std::optional<Json>>(Json message)>;
    virtual ~MessageHost() = default;
    virtual QCoro::Task<std::optional<Json>> send(std::string channel, Json message) = 0;
    virtual void setMessageHandler(const std::string& channel, Handler handler) = 0;
};

// Answers a channel from the in-process channel registry: a method without a
// handler there is not here.
AnswerFn registryAnswer(std::string channel);

class DesktopMessenger final : public MessageHost {
public:
    DesktopMessenger(std::shared_ptr<MessageHost> host, std::map<std::string, AnswerFn> answers)
        : host_(std::move(host)), answers_(std::move(answers)) {}

    QCoro::Task<std::optional<Json>> send(std::string channel, Json message) override;
    void setMessageHandler(const std::string& channel, Handler handler) override;
    bool handles(const std::string& channel) const { return handlers_.count(channel) > 0; }

private:
    std::shared_ptr<MessageHost> host_;
    const std::map<std::string, AnswerFn> answers_;
    std::map<std::string, Handler> handlers_;
};

}  // namespace zenfa
