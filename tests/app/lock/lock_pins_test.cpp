// Setting, changing and removing PINs through the real engine, moving old
// hashes, the security card and the fingerprint paths with a scripted host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "l10n/l10n.h"
#include "lock_fixture.h"
#include "pin_fixture.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

using test::awaitTask;

class StillClock final : public LockClock {
public:
    std::int64_t bootCount() override { return 3; }
    std::int64_t uptimeMs() override { return uptime; }
    std::int64_t uptime = 5'000'000;
};

const std::string kVaultKey(64, 'e');

class LockPins : public ::testing::Test {
protected:
    LockPins() : engine(test::realPinEngine()), clock(std::make_shared<StillClock>()) {}

    // The app PIN 1111, panic 2222, decoy 3333 and vault 4444, at the
    // cheapest cost.
    void keepTable() {
        test::keepFourPins(*engine, *f.keys, kVaultKey);
        f.keys->write("vesk.lock.card", "0");
    }
    std::unique_ptr<LockState> started() {
        auto state = std::make_unique<LockState>(engine, clock);
        state->opener = [this](PinResult r, std::optional<std::string> key) -> QCoro::Task<void> {
            opened.push_back(std::to_string(int(r)) + (key ? ":" + *key : ""));
            co_return;
        };
        state->decoyReady = [] { return true; };
        state->hideNotifContent = [this](bool on) -> QCoro::Task<void> {
            hidden.push_back(on);
            co_return;
        };
        awaitTask(state->load());
        return state;
    }
    LockCounters stored() { return LockCounters::parse(f.keys->read("vesk.lock.state")); }

    test::LockFixture f;
    std::shared_ptr<FfiPinEngine> engine;
    std::shared_ptr<StillClock> clock;
    std::vector<std::string> opened;
    std::vector<bool> hidden;
};

TEST_F(LockPins, TheFirstPinMakesTheTableTurnsTheLockOnAndSpendsNoTry) {
    f.keys->write("vesk.lock.pin_salt", "00");
    f.keys->write("vesk.lock.pin_hash", "11");
    auto state = started();
    ASSERT_FALSE(state->enabled);
    EXPECT_TRUE(awaitTask(state->setupPin("2580")));
    EXPECT_TRUE(state->enabled);
    EXPECT_FALSE(state->locked);
    EXPECT_EQ(*f.keys->read("vesk.lock.enabled"), "true");
    EXPECT_EQ(*f.keys->read("vesk.lock.set.app"), "true");
    EXPECT_FALSE(f.keys->read("vesk.lock.pin_hash"));
    EXPECT_FALSE(f.keys->read("vesk.lock.pin_salt"));
    EXPECT_EQ(hidden, std::vector<bool>{true});
    EXPECT_EQ(stored().run, 0);
    // A change later spends a try, and the new PIN opens.
    EXPECT_TRUE(awaitTask(state->setupPin("1470")));
    EXPECT_EQ(stored().run, 1);
    EXPECT_EQ(hidden.size(), 1u);
    EXPECT_FALSE(state->updateCard());
    EXPECT_EQ(awaitTask(state->verifyPin("1470")), PinResult::normal);
    EXPECT_EQ(awaitTask(state->verifyPin("2580")), PinResult::invalid);
}

TEST_F(LockPins, AClashOnTheEverydaySideIsNotTakenAndEndsInAHold) {
    keepTable();
    auto state = started();
    const std::string before = *f.keys->read("vesk.lock.table");
    EXPECT_FALSE(awaitTask(state->setupPin("3333")));
    EXPECT_EQ(*f.keys->read("vesk.lock.table"), before);
    EXPECT_EQ(pinNotTakenLine(*state), "Pick a different PIN");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(awaitTask(state->setupPanicPin("1111")));
    EXPECT_EQ(pinNotTakenLine(*state), "Too many tries · 30s");
    // A hold refuses even a PIN that would be taken, without asking the engine.
    EXPECT_FALSE(awaitTask(state->setupPin("9876")));
    EXPECT_EQ(awaitTask(state->verifyPin("1111")), PinResult::throttled);
}

TEST(LockLines, TheWaitLineCountsSecondsThenMinutesAndHours) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Too many tries · 1s"},       {29'500, "Too many tries · 30s"}, {89'999, "Too many tries · 90s"},
        {90'000, "Too many tries · 1:31"}, {3'599'000, "Too many tries · 1:00:00"},
        {7'322'000, "Too many tries · 2:02:03"}};
    for (const auto& [ms, line] : cases) EXPECT_EQ(tooManyTriesLine(ms), line) << ms;
}

TEST_F(LockPins, InsideTheDecoyAClashLooksTakenAndTheTableIsWrittenBackUnchanged) {
    keepTable();
    auto state = started();
    state->setInDecoy(true);
    const std::string table = *state->table;
    f.keys->write("vesk.lock.table", "stale");
    EXPECT_TRUE(awaitTask(state->setupDecoyPin("1111")));
    EXPECT_EQ(*f.keys->read("vesk.lock.table"), table);
    EXPECT_EQ(*state->table, table);
    // The decoy side's own slots take a PIN nobody uses.
    EXPECT_TRUE(awaitTask(state->setupPanicPin("6060")));
    EXPECT_TRUE(state->decoyWipeOn);
    EXPECT_NE(*state->table, table);
    state->setInDecoy(false);
    EXPECT_EQ(awaitTask(state->verifyPin("6060")), PinResult::panic);
}

TEST_F(LockPins, AVaultPinWrapsTheKeyAndItsInputIsCheckedBeforeATry) {
    keepTable();
    auto state = started();
    const std::pair<std::string, std::string> refused[] = {{std::string(63, 'a'), "a vault key is 64 hex characters"},
                                                           {std::string(63, 'a') + "g", "a vault key is 64 hex characters"}};
    for (const auto& [key, text] : refused) {
        try {
            awaitTask(state->setupVaultPin("5555", key));
            ADD_FAILURE() << key;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
    try {
        awaitTask(state->setupVaultPin("5555", kVaultKey, &VeskContainer::decoy));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "00000000000000000000000000000002 is not a vault");
    }
    EXPECT_EQ(stored().run, 0);
    const std::string upper = std::string(32, 'A') + std::string(32, 'b');
    EXPECT_TRUE(awaitTask(state->setupVaultPin("5555", upper, &VeskContainer::decoyVault)));
    EXPECT_EQ(awaitTask(state->verifyPin("5555")), PinResult::decoy);
    // The engine gives the key back in lower case.
    EXPECT_EQ(opened.back(), "1:" + std::string(64, 'a').replace(32, 32, std::string(32, 'b')));
    // The vault PIN changes; the key it gives stays.
    EXPECT_TRUE(awaitTask(state->rewrapVaultPin("4444", "4545")));
    EXPECT_FALSE(awaitTask(state->rewrapVaultPin("4545", "1111")));
    EXPECT_EQ(awaitTask(state->verifyPin("4545")), PinResult::vault);
    EXPECT_EQ(opened.back(), "2:" + kVaultKey);
    EXPECT_EQ(awaitTask(state->verifyPin("4444")), PinResult::invalid);
}

TEST_F(LockPins, WithTheLockOffThereIsNoVaultPinAndNoRewrap) {
    auto state = started();
    EXPECT_THROW(awaitTask(state->setupVaultPin("5555", kVaultKey)), std::logic_error);
    EXPECT_THROW(awaitTask(state->rewrapVaultPin("1", "2")), std::logic_error);
}

TEST_F(LockPins, ConfirmingThePinOfTheSide) {
    keepTable();
    auto state = started();
    EXPECT_EQ(awaitTask(state->confirmPin("1111")), PinResult::normal);
    EXPECT_EQ(awaitTask(state->confirmPin("3333")), PinResult::invalid);
    EXPECT_EQ(stored().run, 1);
    state->setInVault(true);
    EXPECT_EQ(awaitTask(state->confirmPin("1111")), PinResult::normal);
    EXPECT_EQ(awaitTask(state->confirmPin("1111", true)), PinResult::invalid);
    EXPECT_EQ(awaitTask(state->confirmPin("4444")), PinResult::normal);
    EXPECT_EQ(awaitTask(state->confirmPin("4444", true)), PinResult::normal);
    state->setInVault(false);
    state->setInDecoy(true);
    EXPECT_EQ(awaitTask(state->confirmPin("3333")), PinResult::normal);
    EXPECT_EQ(awaitTask(state->confirmPin("1111")), PinResult::invalid);
    // The panic PIN answers before any hold.
    for (int i = 0; i < 5; ++i) awaitTask(state->confirmPin("0000"));
    EXPECT_EQ(awaitTask(state->confirmPin("3333")), PinResult::throttled);
    EXPECT_EQ(awaitTask(state->confirmPin("2222")), PinResult::panic);
}

TEST_F(LockPins, RemovingSinglePins) {
    keepTable();
    auto state = started();
    awaitTask(state->disablePanicPin());
    EXPECT_FALSE(state->panicOn);
    EXPECT_EQ(*f.keys->read("vesk.lock.flags"), "00001");
    EXPECT_EQ(awaitTask(state->verifyPin("2222")), PinResult::invalid);
    state->decoyListed = true;
    awaitTask(state->clearDecoyPins());
    EXPECT_FALSE(state->decoyListed);
    EXPECT_EQ(awaitTask(state->verifyPin("3333")), PinResult::invalid);
    awaitTask(state->clearVault());
    EXPECT_EQ(awaitTask(state->verifyPin("4444")), PinResult::invalid);
    EXPECT_EQ(awaitTask(state->verifyPin("1111")), PinResult::normal);
}

TEST_F(LockPins, TurningTheLockOffForgetsEverythingOnTheEverydaySide) {
    keepTable();
    for (const char* key : {"vesk.lock.pin_hash", "vesk.lock.card.done", "vesk.lock.biometric.seal", "vesk.lock.d.bio"})
        f.keys->write(key, "x");
    auto state = started();
    awaitTask(state->confirmPin("0000"));
    awaitTask(state->disable());
    EXPECT_FALSE(state->enabled);
    EXPECT_FALSE(state->locked);
    EXPECT_FALSE(state->table);
    EXPECT_EQ(state->counters, LockCounters{});
    for (const std::string& key : f.keys->keys()) EXPECT_NE(key.rfind("vesk.lock.", 0), 0u) << key;
    // The next PIN is a first PIN again.
    EXPECT_TRUE(awaitTask(state->setupPin("8080")));
    EXPECT_EQ(stored().run, 0);
}

TEST_F(LockPins, TurningTheLockOffInsideTheDecoyKeepsEverySlot) {
    keepTable();
    auto state = started();
    state->setInDecoy(true);
    EXPECT_TRUE(awaitTask(state->setupPanicPin("6060")));
    const std::string table = *f.keys->read("vesk.lock.table");
    awaitTask(state->disable());
    EXPECT_TRUE(state->decoyLockOff);
    EXPECT_TRUE(state->decoyWipeDormant);
    EXPECT_EQ(*f.keys->read("vesk.lock.table"), table);
    state->lock();
    EXPECT_TRUE(state->decoyLockOff);
    // Setting the decoy side's PIN again drops the dormant wipe PIN.
    EXPECT_TRUE(awaitTask(state->setupPin("7070")));
    EXPECT_FALSE(state->decoyLockOff);
    EXPECT_FALSE(state->decoyWipeOn);
    auto restarted = started();
    EXPECT_TRUE(restarted->enabled);
    EXPECT_EQ(awaitTask(restarted->verifyPin("7070")), PinResult::decoy);
    EXPECT_EQ(awaitTask(restarted->verifyPin("6060")), PinResult::invalid);
}

TEST_F(LockPins, AnOldAppHashMovesIntoSlotZeroWhenTyped) {
    // A table without an app slot, and the old hash of 1357 beside it.
    std::string table = awaitTask(engine->newTable(test::kCheapCost));
    f.keys->write("vesk.lock.enabled", "true");
    f.keys->write("vesk.lock.table", table);
    const std::string salt = "00112233445566778899aabbccddeeff";
    f.keys->write("vesk.lock.pin_salt", salt);
    f.keys->write("vesk.lock.pin_hash", test::oldHashHex(salt, "1357"));
    auto state = started();
    EXPECT_EQ(*f.keys->read("vesk.lock.card"), "1");
    EXPECT_EQ(awaitTask(state->verifyPin("1357")), PinResult::normal);
    ASSERT_TRUE(test::spinUntil([&] { return f.keys->read("vesk.lock.set.app").has_value(); }));
    EXPECT_FALSE(f.keys->read("vesk.lock.pin_hash"));
    EXPECT_TRUE(state->legacyHashes["ah"].empty());
    const Json answer = awaitTask(engine->check("1357", *state->table, state->legacyFor()));
    EXPECT_EQ(answer["k"], kEverydayPin);
}

TEST_F(LockPins, TheCardIsNeverDueOnTheComputerAndATryStillCosts) {
    keepTable();
    f.keys->write("vesk.lock.card", "1");
    auto state = started();
    EXPECT_FALSE(state->updateCard());
    EXPECT_EQ(awaitTask(state->cardTry("9999")), CardAnswer::unavailable);
    EXPECT_EQ(stored().run, 1);
    state->setInDecoy(true);
    awaitTask(state->cardFinished());
    EXPECT_TRUE(state->decoyCardDone);
    EXPECT_FALSE(state->cardDone);
    EXPECT_FALSE(f.keys->read("vesk.lock.card.done"));
}

// A host that answers the fingerprint methods as scripted.
class ScriptedBio final : public PlatformLockBio {
public:
    bool ready() override { return true; }
    std::string state() override { return "ok"; }
    std::optional<std::string> seal(const std::string& opens) override {
        sealed.push_back(opens);
        return "seal:" + opens;
    }
    Opened unlock(const std::string&, const std::string&, const std::string&) override {
        Opened o = answers.front();
        answers.erase(answers.begin());
        return o;
    }
    void disable() override { ++disabled; }
    bool canCheck() override { return true; }
    bool supported() override { return true; }
    int enrolledKinds() override { return 1; }
    std::vector<std::string> sealed;
    std::vector<Opened> answers;
    int disabled = 0;
};

TEST_F(LockPins, WithoutAHostAnswerTheFingerprintStaysDormant) {
    keepTable();
    auto state = started();
    EXPECT_FALSE(state->bioAvailable);
    EXPECT_FALSE(state->fingerOffered());
    EXPECT_FALSE(awaitTask(state->tryBiometric()));
    EXPECT_FALSE(awaitTask(state->setBiometric(true)));
    EXPECT_EQ(LockState::fingerTitle(true), "Unlock Zenfa");
    EXPECT_EQ(LockState::fingerTitle(false), "Unlock");
}

TEST_F(LockPins, FingerprintUnlockThroughAScriptedHost) {
    keepTable();
    auto state = started();
    auto bio = std::make_shared<ScriptedBio>();
    state->useBio(bio);
    awaitTask(state->probeBio());
    ASSERT_TRUE(state->fingerOffered());
    // With a decoy the everyday side may not turn it on, and asks nothing.
    state->decoyListed = true;
    EXPECT_FALSE(awaitTask(state->setBiometric(true)));
    EXPECT_TRUE(bio->sealed.empty());
    state->decoyListed = false;
    EXPECT_TRUE(awaitTask(state->setBiometric(true)));
    EXPECT_EQ(*f.keys->read("vesk.lock.biometric.seal"), "seal:" + VeskContainer::everyday.id());
    state->locked = true;
    // Errors: two notes, the third asks for a PIN; a cancel (which clears
    // the note as every new try does) keeps the count.
    using O = PlatformLockBio::Opened;
    bio->answers = {O{"error"}, O{"cancel"}, O{"error"}, O{"error"}};
    for (const auto expected : {std::optional(FingerNote::tryAgain), std::optional<FingerNote>(),
                                std::optional(FingerNote::tryAgain), std::optional<FingerNote>()}) {
        EXPECT_FALSE(awaitTask(state->tryBiometric()));
        EXPECT_EQ(state->fingerNote, expected);
    }
    EXPECT_TRUE(state->resealWanted);
    EXPECT_FALSE(awaitTask(state->tryBiometric()));  // not offered until a PIN unlock
    EXPECT_EQ(awaitTask(state->verifyPin("1111")), PinResult::normal);
    ASSERT_TRUE(test::spinUntil([&] { return !state->resealWanted; }));
    // An opening of the right side unlocks; of another side turns it off.
    state->locked = true;
    bio->answers = {O{"ok", VeskContainer::everyday.id(), std::nullopt}, O{"ok", VeskContainer::decoy.id(), std::nullopt}};
    EXPECT_TRUE(awaitTask(state->tryBiometric()));
    EXPECT_FALSE(state->locked);
    state->locked = true;
    EXPECT_FALSE(awaitTask(state->tryBiometric()));
    EXPECT_FALSE(state->biometricOn);
    EXPECT_FALSE(f.keys->read("vesk.lock.biometric.seal"));
}

TEST_F(LockPins, ADecoyPinSetUpParksTheFingerprintAndAClashBringsItBack) {
    keepTable();
    auto state = started();
    auto bio = std::make_shared<ScriptedBio>();
    state->useBio(bio);
    awaitTask(state->probeBio());
    ASSERT_TRUE(awaitTask(state->setBiometric(true)));
    EXPECT_FALSE(awaitTask(state->setupDecoyPin("1111")));
    EXPECT_TRUE(state->biometricOn);
    EXPECT_EQ(bio->sealed.size(), 2u);
    EXPECT_TRUE(awaitTask(state->setupDecoyPin("5656")));
    EXPECT_FALSE(state->biometricOn);
    EXPECT_TRUE(state->decoyListed);
    EXPECT_FALSE(state->fingerOffered());
}

}  // namespace
}  // namespace zenfa
