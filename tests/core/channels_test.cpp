#include "core/runtime/channels.h"

#include <gtest/gtest.h>

namespace zenfa {
namespace {

TEST(ChannelRegistry, AnswersInProcessByChannelAndMethod) {
    ChannelRegistry registry;
    registry.handle("zenfa/desktop", "trayState", [](const Json& args) { return Json(args.value("n", 0) + 1); });
    registry.handle("vesk/platform", "bootCount", [](const Json&) { return Json(3); });

    EXPECT_EQ(registry.invoke("zenfa/desktop", "trayState", {{"n", 41}}), 42);
    EXPECT_EQ(registry.invoke("vesk/platform", "bootCount"), 3);
    EXPECT_THROW(registry.invoke("vesk/platform", "trayState"), MissingChannelHandler);
    EXPECT_THROW(registry.invoke("zenfa/pdf", "open"), MissingChannelHandler);
}

TEST(ChannelRegistry, ReplacesRemovesAndDropsWholeChannels) {
    ChannelRegistry registry;
    registry.handle("c", "m", [](const Json&) { return Json("first"); });
    registry.handle("c", "m", [](const Json&) { return Json("second"); });
    registry.handle("c", "n", [](const Json&) { return Json(); });
    registry.handle("d", "m", [](const Json&) { return Json(); });
    EXPECT_EQ(registry.invoke("c", "m"), "second");

    registry.handle("c", "n", nullptr);
    EXPECT_FALSE(registry.has("c", "n"));
    registry.drop("c");
    EXPECT_FALSE(registry.has("c", "m"));
    EXPECT_TRUE(registry.has("d", "m"));
}

TEST(ChannelRegistry, HandlerErrorsReachTheCallerAndAHandlerMayReplaceItself) {
    ChannelRegistry registry;
    registry.handle("c", "fail", [](const Json&) -> Json { throw std::runtime_error("no"); });
    EXPECT_THROW(registry.invoke("c", "fail"), std::runtime_error);

    registry.handle("c", "once", [&registry](const Json&) {
        registry.handle("c", "once", nullptr);
        return Json("done");
    });
    EXPECT_EQ(registry.invoke("c", "once"), "done");
    EXPECT_FALSE(registry.has("c", "once"));
}

}  // namespace
}  // namespace zenfa
