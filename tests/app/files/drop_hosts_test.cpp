// The file-drop hosts: which texts are a host list, the preference that
// keeps the choice (falling back to the deployment's default), and the boot
// step that hands it to the engine.
#include <gtest/gtest.h>

#include "app/files/drop_hosts.h"
#include "app/files/drop_wiring.h"
#include "app/lock/vesk_container.h"
#include "app/receive/app_state_prefs.h"
#include "app/receive/app_state_receive.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/store/key_store.h"
#include "support/event_loop.h"

namespace zenfa::test {

TEST(DropHostsText, TakesHostAddressesAndRefusesTheRest) {
    struct Case {
        std::string given;
        std::optional<std::string> engine;
    };
    const Case cases[] = {
        {"", ""},
        {"  \n", ""},
        {"{}", ""},
        {"https://files.example.org", R"({"f1":"https://files.example.org"})"},
        {" https://files.example.org:8443/ ", R"({"f1":"https://files.example.org:8443/"})"},
        {"http://127.0.0.1:9000", R"({"f1":"http://127.0.0.1:9000"})"},
        {"http://[::1]:9000", R"({"f1":"http://[::1]:9000"})"},
        {R"({"f1": "https://a.example", "f2": "http://b.onion"})", R"({"f1":"https://a.example","f2":"http://b.onion"})"},
        {"ftp://files.example.org", std::nullopt},
        {"files.example.org", std::nullopt},
        {"https://", std::nullopt},
        {"https://files.example.org/upload", std::nullopt},
        {"https://files.example.org:0", std::nullopt},
        {"https://files.example.org:70000", std::nullopt},
        {"https://a.example; rm -rf /", std::nullopt},
        {"https://user@a.example", std::nullopt},
        {std::string("https://a.example\n") + "x", std::nullopt},
        {R"({"f1": 5})", std::nullopt},
        {R"({"f 1": "https://a.example"})", std::nullopt},
        {R"({"f1": "file:///etc/passwd"})", std::nullopt},
        {R"(["https://a.example"])", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dropHostsText(c.given), c.engine) << c.given;
}

class DropHostsPrefTest : public ::testing::Test {
protected:
    DropHostsPrefTest() {
        previous = installPreferencesStore(store);
        prefs().applyDropHosts = [this](const std::string& hosts) {
            applied.push_back(hosts);
            return std::string(engineAnswer);
        };
    }
    ~DropHostsPrefTest() override { installPreferencesStore(previous); }
    AppStatePrefs& prefs() { return state.receive().prefs(); }

    std::shared_ptr<KeyStore> store = std::make_shared<MemoryKeyStore>(), previous;
    AppState state{nullptr};
    std::vector<std::string> applied;
    std::string engineAnswer = "ok";
};

TEST_F(DropHostsPrefTest, AChoiceIsKeptAppliedAtOnceAndReadAtTheNextStart) {
    const std::string fallback = *dropHostsText(deploymentDropHosts());
    EXPECT_EQ(runTask(prefs().loadDropHosts()), fallback) << "nothing chosen: the deployment's default";

    EXPECT_EQ(runTask(prefs().saveDropHosts("https://files.example.org")), "ok");
    const std::string chosen = R"({"f1":"https://files.example.org"})";
    EXPECT_EQ(store->read(kDropHostsKey), chosen);
    EXPECT_EQ(applied, std::vector<std::string>{chosen});
    EXPECT_EQ(runTask(prefs().loadDropHosts()), chosen);

    // A text that is no host list is refused and changes nothing.
    EXPECT_EQ(runTask(prefs().saveDropHosts("ftp://files.example.org")), "error: bad host");
    EXPECT_EQ(store->read(kDropHostsKey), chosen);
    EXPECT_EQ(applied.size(), 1u);

    // The engine's refusal is passed on.
    engineAnswer = "error: bad host";
    EXPECT_EQ(runTask(prefs().saveDropHosts("http://files.example.org")), "error: bad host");

    // None chosen at all: drops are off, and stay off at the next start.
    engineAnswer = "ok";
    EXPECT_EQ(runTask(prefs().saveDropHosts(std::string())), "ok");
    EXPECT_EQ(applied.back(), "");
    EXPECT_EQ(runTask(prefs().loadDropHosts()), "");

    // Forgetting the choice returns to the default.
    EXPECT_EQ(runTask(prefs().saveDropHosts(std::nullopt)), "ok");
    EXPECT_FALSE(store->read(kDropHostsKey));
    EXPECT_EQ(applied.back(), fallback);

    // A stored text that went bad is not handed to the engine.
    store->write(kDropHostsKey, "https://a.example\nhttps://b.example");
    EXPECT_EQ(runTask(prefs().loadDropHosts()), fallback);
}

TEST_F(DropHostsPrefTest, TheBootAsksThePreferenceForTheHosts) {
    store->write(kDropHostsKey, R"({"f1":"https://files.example.org"})");
    BootSteps steps;
    wireFileDrops(state, steps);
    ASSERT_TRUE(steps.loadDropHosts);
    EXPECT_EQ(runTask(steps.loadDropHosts()), R"({"f1":"https://files.example.org"})");
}

}  // namespace zenfa::test
