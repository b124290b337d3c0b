// The own handle, the ready invite and pair codes joined to the booted
// program: the handle stored before the start is read at boot, the invite
// waits for an onion address, and a code cannot be shared before the invite
// face is known.
#include "app/contacts/app_state_profile.h"
#include "app/wiring/app_state_upkeep.h"
#include "wiring_fixture.h"

namespace zenfa {
namespace {

class ProfileWiringTest : public WiringTest {};

TEST_F(ProfileWiringTest, TheHandleIsReadAtBootAndInvitesWaitForTheirAddress) {
    f.keys->write("my_handle", "me_h");
    f.keys->write("my_handle_listed", "1");
    f.keys->write("my_handle_name", "Me");
    f.keys->write("my_avatar", "12");
    boot();
    AppStateProfile& own = state->upkeep().profile();
    ASSERT_TRUE(drive([&] { return own.myHandle() == "me_h" && own.myAvatar() == 12; }));
    EXPECT_TRUE(own.handleListed());
    EXPECT_EQ(own.handleName(), "Me");
    // Without Tor the registry is never asked: no repoint is armed.
    EXPECT_FALSE(own.repointArmed());

    // No onion address comes: after the wait there is no invite.
    state->onion.clear();
    std::optional<std::optional<std::string>> ready;
    auto waiting = [&]() -> QCoro::Task<void> { ready = co_await state->upkeep().readyInvite(2s); };
    runDetached(waiting());
    runFor(1'000);
    EXPECT_FALSE(ready);
    ASSERT_TRUE(drive([&] { return ready.has_value(); }));
    EXPECT_EQ(*ready, std::nullopt);

    // The claimer's registry is the engine's, and Tor is not there.
    EXPECT_FALSE(state->upkeep().claimerOps().servicesReady());

    // A shared code needs this side's invite: without the invite face there is none.
    auto run = PairRun::share(state->upkeep().pairHooks());
    runDetached(run->start());
    ASSERT_TRUE(drive([&] { return run->phase() == PairPhase::ended; }));
    EXPECT_EQ(run->line(), PairLine::inviteNotReady);
}

}  // namespace
}  // namespace zenfa
