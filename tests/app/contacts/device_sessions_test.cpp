// Sessions with single devices, built from real "ZDB1" bundles of the other
// party's layer and run through the real Signal library.
#include <gtest/gtest.h>

#include "app/contacts/device_sessions.h"
#include "app/signal/signal_fixture.h"
#include "core/util/encoding.h"
#include "core/wire/padding.h"

namespace zenfa {
namespace {

using test::awaitTask;

class DeviceSessionsTest : public test::TwoParties {
protected:
    DeviceSessions aliceDevices{*alice.layer, *alice.db};
    DeviceSessions bobDevices{*bob.layer, *bob.db};
    ZenfaSignal& lib = ZenfaSignal::shared();

    const LsBytes& aliceKey() { return alice.layer->identity().publicKey; }
    const LsBytes& bobKey() { return bob.layer->identity().publicKey; }
    std::int64_t bobReg() { return bob.layer->registrationId(); }
    std::int64_t aliceReg() { return alice.layer->registrationId(); }

    // Alice's session with Bob's device 2, built from a fresh bundle of his.
    void aliceMeetsBobsDevice() {
        LsBytes bundle = awaitTask(bobDevices.makeBundle(2));
        LsBlock block = lib.parseDeviceBundle(lsSpan(bundle), std::nullopt);
        ASSERT_TRUE(awaitTask(aliceDevices.build("bob", 2, block, bobKey(), bobReg())));
    }
    // Bob opens a wire that Alice's device 3 sealed.
    std::string bobOpens(const std::string& wire, DeviceSessions::Admit admit = {}) {
        auto bytes = *fromBase64(wire);
        LsBytes body(bytes.begin() + 1, bytes.end());
        LsBytes plain = awaitTask(bobDevices.open("alice", 3, bytes[0], body, aliceKey(), admit, aliceReg()));
        return wire::unpad(std::string(plain.begin(), plain.end()));
    }
};

template <typename E>
std::string refusal(const std::function<void()>& work) {
    try {
        work();
    } catch (const E& e) {
        return e.what();
    }
    return "no refusal";
}

TEST_F(DeviceSessionsTest, OwnBundlesHaveTheirFormAndKeys) {
    LsBytes one = awaitTask(bobDevices.makeBundle(2)), two = awaitTask(bobDevices.makeBundle(2));
    ASSERT_EQ(one.size(), kZdbLinkedSize);
    EXPECT_EQ(std::string(one.begin(), one.begin() + 4), "ZDB1");
    EXPECT_EQ(one[4], 0x01);
    EXPECT_EQ(one[9], 2);
    EXPECT_EQ(one[10], 0x01);
    // Same signed prekey (offset 44, after the device key), another Kyber prekey.
    EXPECT_TRUE(std::equal(one.begin() + 44, one.begin() + 44 + 101, two.begin() + 44));
    EXPECT_FALSE(std::equal(one.begin() + 145, one.end(), two.begin() + 145));
    EXPECT_EQ(awaitTask(bobDevices.lastResortBundle(5)), awaitTask(bobDevices.lastResortBundle(5)));
    LsBytes phone = awaitTask(bobDevices.phoneBundle());
    ASSERT_EQ(phone.size(), kZdbPhoneSize);
    EXPECT_EQ(phone[9], 0x01);
    EXPECT_EQ(phone[10], 0x00);
    LsBlock read = lib.parseDeviceBundle(lsSpan(phone), bobKey());
    EXPECT_EQ(read.deviceId, 1u);
    EXPECT_EQ(read.registrationId, static_cast<std::uint32_t>(bobReg()));

    DeviceSessions linked(*bob.layer, *bob.db, nullptr, true);
    struct Case {
        std::function<void()> work;
        std::string why;
    } cases[] = {
        {[&] { awaitTask(bobDevices.makeBundle(1)); }, "DeviceRefused: device 1 is not a linked device"},
        {[&] { awaitTask(bobDevices.lastResortBundle(128)); }, "DeviceRefused: device 128 is not a linked device"},
        {[&] { awaitTask(linked.phoneBundle()); }, "DeviceRefused: a linked device is not the phone"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal<DeviceRefused>(c.work), c.why);
}

TEST_F(DeviceSessionsTest, ASessionFromABundleCarriesOpenersAndAnswers) {
    aliceMeetsBobsDevice();
    LsBytes again = awaitTask(bobDevices.makeBundle(2));
    LsBlock block = lib.parseDeviceBundle(lsSpan(again), std::nullopt);
    EXPECT_FALSE(awaitTask(aliceDevices.build("bob", 2, block, bobKey(), bobReg())));
    EXPECT_TRUE(awaitTask(aliceDevices.build("bob", 2, block, bobKey(), bobReg(), true)));
    EXPECT_TRUE(awaitTask(aliceDevices.has("bob", 2)));
    EXPECT_FALSE(awaitTask(aliceDevices.answered("bob", 2, bobKey())));

    const std::string opener = awaitTask(aliceDevices.seal("bob", 2, R"({"t":"hello device"})", bobKey()));
    EXPECT_EQ(test::typeOf(opener), 3);
    int admitted = 0;
    EXPECT_EQ(bobOpens(opener, [&](const LsBytes& key, const LsBytes&, bool isOpener, std::int64_t reg) {
        EXPECT_TRUE(lsEqual(lsSpan(key), lsSpan(aliceKey())));
        EXPECT_TRUE(isOpener);
        EXPECT_EQ(reg, aliceReg());
        ++admitted;
    }), R"({"t":"hello device"})");
    EXPECT_EQ(admitted, 1);
    // The same opener again is a replay.
    EXPECT_EQ(test::lsCodeOf([&] { bobOpens(opener); }), 6);

    // Bob answers on his side's record; Alice's next seal is an ordinary message.
    auto held = awaitTask(bobDevices.held("alice"));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].device, 3);
    EXPECT_TRUE(lsEqual(lsSpan(held[0].key), lsSpan(aliceKey())));
    const std::string answer = awaitTask(bobDevices.seal("alice", 3, R"({"t":"hi back"})", aliceKey()));
    EXPECT_EQ(test::typeOf(answer), 2);
    auto bytes = *fromBase64(answer);
    LsBytes plain = awaitTask(aliceDevices.open("bob", 2, 2, LsBytes(bytes.begin() + 1, bytes.end()), bobKey(), {},
                                                bobReg()));
    EXPECT_EQ(wire::unpad(std::string(plain.begin(), plain.end())), R"({"t":"hi back"})");
    EXPECT_TRUE(awaitTask(aliceDevices.answered("bob", 2, bobKey())));
    awaitTask(aliceDevices.drop("bob", 2));
    EXPECT_FALSE(awaitTask(aliceDevices.has("bob", 2)));
}

TEST_F(DeviceSessionsTest, ARefusedOpenerLeavesNothingBehind) {
    aliceMeetsBobsDevice();
    const std::string opener = awaitTask(aliceDevices.seal("bob", 2, R"({"t":"first"})", bobKey()));
    auto bytes = *fromBase64(opener);
    LsBytes body(bytes.begin() + 1, bytes.end());
    auto refuse = [](const LsBytes&, const LsBytes&, bool, std::int64_t) { throw std::runtime_error("not listed"); };
    EXPECT_THROW(bobOpens(opener, refuse), std::runtime_error);
    EXPECT_EQ(refusal<DeviceRefused>([&] {
                  awaitTask(bobDevices.open("alice", 3, 3, body, aliceKey(), {}, aliceReg() + 1));
              }),
              "DeviceRefused: an opener under another registration id");
    // A pin that is not the opener's key.
    EXPECT_NE(refusal<std::exception>([&] { awaitTask(bobDevices.open("alice", 3, 3, body, bobKey(), {}, aliceReg())); }),
              "no refusal");
    EXPECT_FALSE(awaitTask(bobDevices.has("alice", 3)));
    // Not marked read and its prekeys kept: the same opener opens once admitted.
    EXPECT_EQ(bobOpens(opener), R"({"t":"first"})");
    EXPECT_EQ(test::lsCodeOf([&] { awaitTask(bobDevices.open("alice", 9, 2, body, aliceKey(), {}, aliceReg())); }), 5);
}

TEST_F(DeviceSessionsTest, BundlesThatAreNotTheListedDeviceAreRefused) {
    LsBytes bundle = awaitTask(bobDevices.makeBundle(2));
    LsBlock block = lib.parseDeviceBundle(lsSpan(bundle), std::nullopt);
    const std::string notListed = "DeviceRefused: a bundle that is not the listed device";
    LsBlock phoneBlock = lib.parseDeviceBundle(lsSpan(awaitTask(bobDevices.phoneBundle())), bobKey());
    DeviceSessions linked(*alice.layer, *alice.db, nullptr, true);
    LsBlock withKey = phoneBlock;
    withKey.deviceKey = bobKey();
    struct Case {
        std::string what;
        std::function<void()> work;
        std::string why;
    } cases[] = {
        {"other device", [&] { awaitTask(aliceDevices.build("bob", 3, block, bobKey(), bobReg())); }, notListed},
        {"other reg", [&] { awaitTask(aliceDevices.build("bob", 2, block, bobKey(), bobReg() + 1)); }, notListed},
        {"other key", [&] { awaitTask(aliceDevices.build("bob", 2, block, aliceKey(), bobReg())); }, notListed},
        {"device 1 with a key", [&] { awaitTask(linked.build("bob", 1, withKey, bobKey(), bobReg())); }, notListed},
        {"device 1 unlinked", [&] { awaitTask(aliceDevices.build("bob", 1, phoneBlock, bobKey(), bobReg())); },
         "DeviceRefused: device 1 is not one for this store"},
        {"device 128", [&] { awaitTask(aliceDevices.seal("bob", 128, "x", bobKey())); },
         "DeviceRefused: device 128 is not one for this store"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal<DeviceRefused>(c.work), c.why) << c.what;
    EXPECT_FALSE(awaitTask(aliceDevices.has("bob", 2)));
    // The phone's bundle builds on a linked device.
    EXPECT_TRUE(awaitTask(linked.build("bob", 1, phoneBlock, bobKey(), bobReg())));

    // Flipped or cut bytes do not read.
    LsBytes flipped = bundle;
    flipped[200] ^= 0x01;
    LsBytes cut(bundle.begin(), bundle.end() - 1);
    LsBytes wrongMagic = bundle;
    wrongMagic[3] = '2';
    for (const LsBytes* bad : {&flipped, &cut, &wrongMagic})
        EXPECT_THROW(lib.parseDeviceBundle(lsSpan(*bad), std::nullopt), LsError);
}

TEST_F(DeviceSessionsTest, ABurstSharesOnePaddedSize) {
    aliceMeetsBobsDevice();
    // Device 4 has answered (an ordinary session), device 2 still needs an opener.
    {
        DeviceSessions& a = aliceDevices;
        LsBytes b4 = awaitTask(bobDevices.makeBundle(4));
        ASSERT_TRUE(awaitTask(a.build("bob", 4, lib.parseDeviceBundle(lsSpan(b4), std::nullopt), bobKey(), bobReg())));
        const std::string opener = awaitTask(a.seal("bob", 4, "{}", bobKey()));
        auto bytes = *fromBase64(opener);
        awaitTask(bobDevices.open("alice", 5, 3, LsBytes(bytes.begin() + 1, bytes.end()), aliceKey(), {}, aliceReg()));
        const std::string back = awaitTask(bobDevices.seal("alice", 5, "{}", aliceKey()));
        auto backBytes = *fromBase64(back);
        awaitTask(a.open("bob", 4, 2, LsBytes(backBytes.begin() + 1, backBytes.end()), bobKey(), {}, bobReg()));
    }
    std::vector<SealJob> none = {{6, "bob", bobKey(), "{}"}};
    EXPECT_EQ(awaitTask(aliceDevices.burstSize(none)), 0u);
    auto noRecord = awaitTask(aliceDevices.sealAll(none));
    ASSERT_TRUE(noRecord[0].error);
    EXPECT_EQ(test::lsCodeOf([&] { std::rethrow_exception(noRecord[0].error); }), 5);

    const std::string big = R"({"t":")" + std::string(3000, 'b') + "\"}";
    auto outcomes = awaitTask(aliceDevices.sealAll({{2, "bob", bobKey(), big}, {4, "bob", bobKey(), big}}));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_THROW(std::rethrow_exception(outcomes[0].error), WaitsForAnswer);
    ASSERT_TRUE(outcomes[1].wire);

    auto small = awaitTask(aliceDevices.sealAll({{2, "bob", bobKey(), "{}"}, {4, "bob", bobKey(), "{}"}}));
    ASSERT_TRUE(small[0].wire && small[1].wire);
    EXPECT_EQ(test::typeOf(*small[0].wire), 3);
    EXPECT_EQ(test::typeOf(*small[1].wire), 2);
    EXPECT_EQ(bobOpens(*small[0].wire), "{}");
    // The ordinary copy is padded to the opener's size class.
    auto bytes = *fromBase64(*small[1].wire);
    LsBytes plain =
        awaitTask(bobDevices.open("alice", 5, 2, LsBytes(bytes.begin() + 1, bytes.end()), aliceKey(), {}, aliceReg()));
    EXPECT_EQ(plain.size(), kOpenerClass);
}

}  // namespace
}  // namespace zenfa
