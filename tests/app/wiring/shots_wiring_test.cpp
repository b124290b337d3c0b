// Screenshot and capability words joined to the running program: the words
// that come with a contact's message move the chat's rule and the kept
// capabilities in the database the message is filed into, and a change of
// the lock state reapplies the window flags.
#include "wiring_fixture.h"

#include "app/contacts/screenshot_words.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_screen.h"

namespace zenfa {
namespace {

TEST_F(WiringTest, ArrivalsMoveTheChatRuleAndCapabilitiesAndTheLockMovesTheWindowFlags) {
    boot();
    meetAlice();
    auto rule = [&] {
        auto conn = everydayDb()->held();
        return std::vector<std::int64_t>{
            conn->scalar("SELECT shots_on FROM contacts WHERE vesk_id = 'alice'").asInt(),
            conn->scalar("SELECT shots_at FROM contacts WHERE vesk_id = 'alice'").asInt(),
            conn->scalar("SELECT shots_by FROM contacts WHERE vesk_id = 'alice'").asInt()};
    };
    ASSERT_EQ(rule(), (std::vector<std::int64_t>{0, 0, 0}));

    // Alice's app turned the rule on; her next message says so.
    const std::int64_t stamp = clock.nowMs() - 5'000;
    auto withWord = [&](const std::string& text, const std::string& uid, const wire::ShotsWord& word) {
        wire::WrapOptions options;
        options.msgUid = uid;
        const std::string plain = wire::wrapMessage(text, options);
        Json body = *shotsBodyOf(plain);
        body["cp"] = Json::array({"ty", "sv"});
        const std::string worded = shotsPut(std::move(body), word);
        return awaitTask(alice.layer->encryptTo(kMe, worded));
    };
    awaitTask(state->boot().steps().receiveOnion({withWord("rule on", "in-1", {true, stamp})}));
    EXPECT_EQ(rule(), (std::vector<std::int64_t>{1, stamp, 2}));
    EXPECT_GT(everydayDb()->held()->scalar("SELECT shots_can FROM contacts WHERE vesk_id = 'alice'").asInt(), 0);
    // Her capability words are kept from the same message.
    const std::string caps = everydayDb()->held()->scalar("SELECT caps FROM contacts WHERE vesk_id = 'alice'").asText();
    EXPECT_NE(caps.find("ty"), std::string::npos) << caps;
    EXPECT_NE(caps.find("sv"), std::string::npos) << caps;

    // A word more than a day ahead of the clock moves nothing.
    const std::int64_t ahead = clock.nowMs() + 86'400'000 + 60'000;
    awaitTask(state->boot().steps().receiveOnion({withWord("far ahead", "in-2", {false, ahead})}));
    EXPECT_EQ(rule(), (std::vector<std::int64_t>{1, stamp, 2}));

    // The lock state moving (the vault shown) makes the window secure again.
    AppStateScreen& screen = state->delivery().screen();
    LockState& lock = lockState();
    lock.loaded = true;
    lock.inVault = true;
    emit lock.changed();
    EXPECT_TRUE(drive([&] { return screen.appliedSecure() == std::optional<bool>(true); }));
    lock.inVault = false;
    emit lock.changed();
    EXPECT_TRUE(drive([&] { return screen.appliedSecure() == std::optional<bool>(false); }));
}

}  // namespace
}  // namespace zenfa
