// The in-process message carrier: answered channels here, others to the host.
#include <gtest/gtest.h>

#include "app/vault/desktop_messenger.h"
#include "core/runtime/channels.h"
#include "../db_core/db_test_support.h"

namespace zenfa::test {
namespace {

class RecordingHost final : public MessageHost {
public:
    QCoro::Task<std::optional<Json>> send(std::string channel, Json message) override {
        sent.push_back(channel + " " + dumpJson(message));
        co_return Json("from the host");
    }
    void setMessageHandler(const std::string& channel, Handler handler) override {
        if (handler) handlers[channel] = handler;
        else handlers.erase(channel);
    }
    std::vector<std::string> sent;
    std::map<std::string, Handler> handlers;
};

class DesktopMessengerTest : public ::testing::Test {
protected:
    DesktopMessengerTest() {
        ChannelRegistry::instance().handle("test/here", "echo", [](const Json& args) { return args; });
        ChannelRegistry::instance().handle("test/here", "nothing", [](const Json&) { return Json(); });
        ChannelRegistry::instance().handle("test/here", "fails", [](const Json&) -> Json {
            throw std::logic_error("it broke");
        });
        ChannelRegistry::instance().handle("test/here", "refuses", [](const Json&) -> Json {
            throw PlatformError("denied", "not allowed", Json{{"why", 1}});
        });
    }
    ~DesktopMessengerTest() override { ChannelRegistry::instance().drop("test/here"); }
    std::optional<Json> send(const std::string& channel, Json message) {
        return awaitTask(messenger.send(channel, std::move(message)));
    }
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    DesktopMessenger messenger{host, {{"test/here", registryAnswer("test/here")}}};
};

TEST_F(DesktopMessengerTest, AnswersHereOrPassesThrough) {
    const Json call{{"method", "echo"}, {"args", {1, 2}}};
    EXPECT_EQ(send("test/here", call), Json::array({Json::array({1, 2})}));
    EXPECT_EQ(send("test/elsewhere", call), Json("from the host"));
    EXPECT_EQ(host->sent, std::vector<std::string>{"test/elsewhere " + dumpJson(call)});

    EXPECT_EQ(send("test/here", Json{{"method", "nothing"}}), Json::array({nullptr}));  // a reply holding none
    EXPECT_EQ(send("test/here", Json{{"method", "unknown"}}), std::nullopt);          // not here: no reply
    EXPECT_EQ(send("test/here", Json("not a call")), std::nullopt);
    EXPECT_EQ(send("test/here", Json{{"method", "fails"}}), Json::array({"desktop", "it broke", nullptr}));
    EXPECT_EQ(send("test/here", Json{{"method", "refuses"}}), Json::array({"denied", "not allowed", Json{{"why", 1}}}));
    EXPECT_EQ(host->sent.size(), 1u);
}

TEST_F(DesktopMessengerTest, HandlersReachTheHostAndClearingClearsThemThere) {
    messenger.setMessageHandler("test/calls", [](Json) -> QCoro::Task<std::optional<Json>> { co_return Json(1); });
    EXPECT_TRUE(messenger.handles("test/calls"));
    EXPECT_EQ(host->handlers.count("test/calls"), 1u);
    messenger.setMessageHandler("test/calls", nullptr);
    EXPECT_FALSE(messenger.handles("test/calls"));
    EXPECT_EQ(host->handlers.count("test/calls"), 0u);
}

}  // namespace
}  // namespace zenfa::test
