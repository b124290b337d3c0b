// Frames that waited sealed in the vault inbox and are applied when it opens:
// a disappearing message whose timer would have run out meanwhile is not
// shown any more.
#include "core/runtime/clock.h"
#include "receive_fixture.h"

namespace zenfa::test {
namespace {

class StoredFramesTest : public ReceiveTest {
protected:
    void applyStored(const std::string& uid, std::int64_t burnSecs, std::int64_t arrivedAgoMs) {
        wire::WrapOptions options;
        options.msgUid = uid;
        options.burnSeconds = burnSecs;
        const std::string wire = wire::wrapMessage("gone soon", options);
        ArrivalOptions stored;
        stored.arrivedAt = Clock::current().nowMs() - arrivedAgoMs;
        awaitTask(receive().arrivals().applyIncomingPayload("alice", wire::unwrapMessage(wire), wire, stored));
    }
};

TEST_F(StoredFramesTest, ADisappearingMessageThatWouldHaveBurnedWhileSealedIsNotFiled) {
    constexpr std::int64_t kDay = 86'400'000;
    // Its clock started at the latest a day after it arrived; 60 s later it was gone.
    applyStored("burned", 60, kDay + 61'000);
    applyStored("still due", 60, kDay - 61'000);
    applyStored("no timer", 0, 30 * kDay);
    EXPECT_EQ(rows("msg_uid = 'burned'"), 0);
    EXPECT_EQ(rows("msg_uid = 'still due'"), 1);
    EXPECT_EQ(rows("msg_uid = 'no timer'"), 1);
}

}  // namespace
}  // namespace zenfa::test
