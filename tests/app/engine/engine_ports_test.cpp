// The ports and their send hold, through the stand-in engine library.
#include <gtest/gtest.h>

#include "app/engine/engine_neighbours.h"
#include "app/engine/engine_ports.h"
#include "engine_test_support.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

class EnginePortsTest : public ::testing::Test {
protected:
    void SetUp() override { resetEngineNeighbours(); }
    void TearDown() override {
        linkHold() = LinkHold{};
        everydayHeld() = [] { return false; };
    }
    std::string run(QCoro::Task<std::string> task) {
        test::TextOutcome out;
        test::collectInto(std::move(task), out);
        EXPECT_TRUE(test::spinUntil([&] { return out.done; }));
        return out.value ? *out.value : "!" + out.error;
    }
    test::TestEngine control;
    VeskEngine engine{test::testEnginePath()};
    const AppIo io{&engine};
};

TEST_F(EnginePortsTest, SendsAreHeldDuringALinkCheckAndAfterTheLinkWasRemoved) {
    for (auto stage : {LinkCheckStage::checking, LinkCheckStage::readOnly}) {
        linkHold().linkCheck = stage;
        EXPECT_EQ(run(io.relaySend(0, "p", "t")), "error: held");
        EXPECT_EQ(run(io.firstContactSend(0, "p", "fc", "t")), "error: held");
    }
    linkHold().linkCheck.reset();
    linkHold().linkRemoved = true;
    EXPECT_EQ(run(io.onionSend("o", "t", false)), "error: held");
    EXPECT_EQ(run(io.typingSend("p", "t")), "error: held");
    for (const char* fn : {"VeskNostrSend", "VeskNostrSendFirstContact", "VeskSendTo", "VeskSendTyping"})
        EXPECT_EQ(control.count(fn), 0) << fn;

    linkHold().linkRemoved = false;
    EXPECT_EQ(run(io.onionSend("o", "t", true)), "ok:VeskSendToAs");
    EXPECT_EQ(run(io.relaySend(1, "p", "t")), "ok:VeskNostrSend");
}

TEST_F(EnginePortsTest, DeviceLanesFollowTheEverydayHoldAndAreOpenByDefault) {
    const EngineDeviceWire wire{&engine};
    EXPECT_EQ(run(wire.send(0, "lane", "t")), "ok:VeskNostrSend");
    everydayHeld() = [] { return true; };
    EXPECT_EQ(run(wire.send(0, "lane", "t")), "held");
    EXPECT_EQ(run(wire.sendOpener(0, "lane", "t")), "held");
    EXPECT_EQ(control.count("VeskNostrSendDeviceOpener"), 0);

    const EngineDeviceListen listen{&engine};
    EXPECT_EQ(run(listen.seed(2, "peer", "ab")), "ok:VeskPairSeed");
    EXPECT_EQ(control.calls("VeskPairSeed"), "2|peer|ab");
}

TEST_F(EnginePortsTest, KnocksAnswerTextsEvenWhenTheEngineFails) {
    const EngineKnocks knocks{&engine};
    EXPECT_EQ(run(knocks.knockCheck()), "ok:VeskKnockCheck");
    control.answer("VeskKnockAddresses", "@bad");
    EXPECT_EQ(run(knocks.knockAddresses("[]")), "error: EngineAddressError");
}

TEST(SessionKeys, ThirtyThreeByteKeysLoseTheirTypeByte) {
    Bytes withType(33, 0xab);
    withType[0] = 0x05;
    std::string abs;
    for (int i = 0; i < 32; ++i) abs += "ab";
    EXPECT_EQ(sessionKeyHex(withType), abs);
    const Bytes plain(32, 0x01);
    EXPECT_EQ(sessionKeyHex(plain).size(), 64u);
    EXPECT_EQ(sessionKeyHex(plain).substr(0, 4), "0101");
}

}  // namespace
}  // namespace zenfa
