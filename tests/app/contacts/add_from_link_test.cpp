// Adding from a link: every refusal answers its text of the catalogue, the
// names in use are guarded, and each link form picks its adding path.
#include <gtest/gtest.h>

#include "app/contacts/add_from_link.h"
#include "l10n/desktop_flag.h"
#include "l10n/l10n.h"
#include "app/db/vesk_db.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;

const std::string kKeyA(64, 'a'), kKeyB(64, 'b');
const std::string kId = "ann-bee-cat";

std::string v1(const std::string& id = kId, const std::string& key = kKeyA) {
    return "zenfa://share?id=" + id + "&onion=abc.onion&xpub=" + key;
}
std::string v3(const std::string& bundle, const std::string& fc = std::string(64, 'f')) {
    return "zenfa://share?v=3&id=" + kId + "&onion=abc.onion&bundle=" + bundle + "&fc=" + fc;
}
LsBytes keyOf(const std::string& hex) {
    LsBytes out{5};
    for (std::size_t i = 0; i < 32; ++i) out.push_back(static_cast<std::uint8_t>(hex[i] == 'a' ? 0xaa : 0xbb));
    return out;
}

struct Fake {
    std::optional<std::string> bound;  // the key hex the id is bound to
    bool tomb = false, takeName = true, blocked = false, keyBlocked = false, hidden = false, ready = true;
    bool accepted = false, session = false, cardHolds = true;
    NameHold hold = NameHold::kept;
    std::optional<BundleFault> fault;
    std::string registry = "error: nobody has claimed it";
    std::vector<std::string> asks, released;
    std::optional<LinkAdd> added;

    AddLinkHooks hooks() {
        AddLinkHooks h;
        h.quiet = [] { return false; };
        h.servicesReady = [this] { return ready; };
        h.resolveHandle = [this](std::string) -> QCoro::Task<std::string> { co_return std::string(registry); };
        h.joinRoom = [](RoomLink) -> QCoro::Task<std::string> { co_return std::string(); };
        h.readV4 = [](const std::string&) -> std::variant<LsInvite, InviteFault> { return InviteFault::notYet; };
        h.v4Parsed = [](const LsInvite&, bool) -> std::optional<VeskUri> { return std::nullopt; };
        h.ownId = [] { return std::string("own-id-me"); };
        h.devCardOf = [](const VeskUri&) { return DevCard::none; };
        h.linkIdentity = [](const VeskUri& p) -> std::optional<LsBytes> {
            if (p.xpub) return keyOf(*p.xpub);
            if (p.bundle) return keyOf(kKeyA);
            return std::nullopt;
        };
        h.keyBlocked = [this](std::string) -> QCoro::Task<bool> { co_return keyBlocked; };
        h.bundleFault = [this](std::string) -> QCoro::Task<std::optional<BundleFault>> {
            co_return std::optional<BundleFault>(fault);
        };
        h.classicCardHolds = [this](std::string) -> QCoro::Task<bool> { co_return cardHolds; };
        h.isAccepted = [this](std::string) -> QCoro::Task<bool> { co_return accepted; };
        h.hasSessionWith = [this](std::string) -> QCoro::Task<bool> { co_return session; };
        h.hiddenWhileShut = [this](const std::string&) { return hidden; };
        h.keyBlockedWhileShut = [](const std::string&) { return false; };
        h.boundIdentity = [this](std::string) -> QCoro::Task<std::optional<LsBytes>> {
            if (!bound) co_return std::nullopt;
            co_return std::optional<LsBytes>(keyOf(*bound));
        };
        h.tombed = [this](std::string) -> QCoro::Task<bool> { co_return tomb; };
        h.askTakeName = [this](std::string id, bool, bool, bool tombed) -> QCoro::Task<bool> {
            asks.push_back(id + (tombed ? ":tomb" : ":hold"));
            co_return takeName;
        };
        h.getContact = [](std::string) -> QCoro::Task<std::optional<RowMap>> {
            co_return std::optional<RowMap>(RowMap{{"accepted", std::int64_t(1)}});
        };
        h.nameHold = [this](std::string, std::optional<RowMap>) -> QCoro::Task<NameHold> { co_return hold; };
        h.releaseName = [this](std::string id) -> QCoro::Task<> {
            released.push_back(id);
            bound.reset();
            co_return;
        };
        h.isBlocked = [this](std::string) -> QCoro::Task<bool> { co_return blocked; };
        h.add = [this](LinkAdd add, std::optional<InviteRow>) -> QCoro::Task<LinkAnswer> {
            added = add;
            co_return LinkAnswer{"", true};
        };
        return h;
    }
};

TEST(AddFromLink, RefusalsAnswerTheirTexts) {
    const auto& t = l10n();
    struct Case {
        const char* name;
        std::function<void(Fake&)> set;
        std::string text;
        std::string message;
    } cases[] = {
        {"garbage", {}, "hello there", std::string(t.appInvalidUri())},
        {"repeated key", {}, v1() + "&xpub=" + kKeyB, std::string(t.appInvalidUri())},
        {"own invite", {}, v1("own-id-me"), std::string(t.appYourOwnInvite())},
        {"blocked key", [](Fake& f) { f.keyBlocked = true; }, v1(), std::string(t.appKeyBlocked())},
        {"blocked id", [](Fake& f) { f.blocked = true; }, v1(), t.appTheyAreBlocked(kId)},
        {"hidden", [](Fake& f) { f.hidden = true; }, v1(), std::string(t.appInvalidUri())},
        {"words taken", [](Fake& f) { f.bound = kKeyB; }, v1(), t.appLinkWordsTaken(kId)},
        {"classic card", [](Fake& f) { f.fault = BundleFault{true, "no kyber"}; },
         "zenfa://share?v=2&id=" + kId + "&onion=o&bundle=QQ==", t.appLinkNeedsUpdate(kId)},
        {"broken classic card", [](Fake& f) { f.fault = BundleFault{true, "x"}, f.cardHolds = false; }, v3("QQ=="),
         t.appBundleError("x")},
        {"bad card", [](Fake& f) { f.fault = BundleFault{false, "bad sig"}; }, v3("QQ=="), t.appBundleError("bad sig")},
        {"not yet", {}, "zenfa://share?v=4&i=AAAA", std::string(t.inviteNotYet())},
        {"handle offline", [](Fake& f) { f.ready = false; }, "@ann_1", std::string(t.handleSearchNeedsTor())},
        {"handle unclaimed", {}, "@ann_1", t.handleNobodyHasClaimed("@ann_1")},
        {"registry busy", [](Fake& f) { f.registry = "error: busy"; }, "@ann_1", std::string(t.handleRegistryBusy())},
        {"registry down", [](Fake& f) { f.registry = "error: timeout"; }, "@ann_1",
         std::string(t.handleRegistryFailed())},
        {"handle to a hidden chat", [](Fake& f) { f.registry = v1(), f.hidden = true; }, "@ann_1",
         std::string(t.handleRegistryFailed())},
    };
    for (auto& c : cases) {
        Fake fake;
        if (c.set) c.set(fake);
        const LinkAnswer answer = runTask(handleVeskUriAdded(c.text, fake.hooks()));
        EXPECT_EQ(answer, (LinkAnswer{c.message, false})) << c.name;
        EXPECT_FALSE(fake.added) << c.name;
        EXPECT_FALSE(answer.message.empty()) << c.name;
    }
    setDesktopFlag(true);
    Fake fake;
    EXPECT_EQ(runTask(handleVeskUriAdded("zenfa://share?v=4&i=AAAA", fake.hooks())).message, t.inviteNotYetDesk());
}

TEST(AddFromLink, NamesAreGuarded) {
    // A tombed name is taken only when the user agrees; refusing shows nothing.
    Fake refusing;
    refusing.tomb = true;
    refusing.takeName = false;
    EXPECT_EQ(runTask(handleVeskUriAdded(v1(), refusing.hooks())), LinkAnswer{});
    EXPECT_FALSE(refusing.added);
    Fake agreeing;
    agreeing.tomb = true;
    EXPECT_TRUE(runTask(handleVeskUriAdded(v1(), agreeing.hooks())).added);
    EXPECT_TRUE(agreeing.added->tombTaken && agreeing.added->nameReleased);

    // A name whose holder may give it up is asked for, then given back.
    Fake asking;
    asking.bound = kKeyB;
    asking.hold = NameHold::ask;
    EXPECT_TRUE(runTask(handleVeskUriAdded(v1(), asking.hooks())).added);
    EXPECT_EQ(asking.asks, std::vector<std::string>{kId + ":hold"});
    EXPECT_EQ(asking.released, std::vector<std::string>{kId});
    EXPECT_TRUE(asking.added->nameReleased);
    EXPECT_FALSE(asking.added->tombTaken);

    // A free name goes without asking.
    Fake free;
    free.bound = kKeyB;
    free.hold = NameHold::free;
    EXPECT_TRUE(runTask(handleVeskUriAdded(v1(), free.hooks())).added);
    EXPECT_TRUE(free.asks.empty());
}

TEST(AddFromLink, EachFormPicksItsPath) {
    struct Case {
        std::string text;
        AddPath path;
        bool classic;
    } cases[] = {
        {v1(), AddPath::key, false},
        {"  " + v1() + "  ", AddPath::key, false},
        {"see this: " + v1() + " thanks", AddPath::key, false},
        {"zenfa://share?v=2&id=" + kId + "&onion=o&bundle=QQ==", AddPath::bundle, false},
        {"zenfa://share?v=3&id=" + kId + "&onion=o&bundle=QQ==&fc=short", AddPath::bundle, false},
        {v3("QQ=="), AddPath::helloShare, false},
    };
    for (const auto& c : cases) {
        Fake fake;
        EXPECT_TRUE(runTask(handleVeskUriAdded(c.text, fake.hooks())).added) << c.text;
        ASSERT_TRUE(fake.added) << c.text;
        EXPECT_EQ(fake.added->path, c.path) << c.text;
        EXPECT_EQ(fake.added->classic, c.classic) << c.text;
    }
    // A classic card whose signature holds goes through a hello.
    Fake classic;
    classic.fault = BundleFault{true, "no kyber"};
    EXPECT_TRUE(runTask(handleVeskUriAdded(v3("QQ=="), classic.hooks())).added);
    EXPECT_EQ(classic.added->path, AddPath::helloShare);
    EXPECT_TRUE(classic.added->classic);
    EXPECT_EQ(classic.added->fc, std::string(64, 'f'));
}

TEST(AddFromLink, InviteFaultLines) {
    setDesktopFlag(true);
    EXPECT_EQ(inviteFaultLine(InviteFault::expired), l10n().inviteExpired());
    EXPECT_EQ(inviteFaultLine(InviteFault::damaged), l10n().inviteDamaged());
    EXPECT_EQ(inviteFaultLine(InviteFault::notYet), l10n().inviteNotYetDesk());
}

class AddPathTest : public ::testing::Test {
protected:
    AddPathTest() {
        db_ = std::shared_ptr<VeskDb>(VeskDb::withKey(VeskContainer::decoyVault, folder_.path(), std::string(64, '6')));
        conn_ = runTask(db_->open());
        hooks_.quiet = [this] { return quiet_; };
        hooks_.session = [this] { return std::make_shared<const Session>(db_); };
        auto none = [](std::string) -> QCoro::Task<> { co_return; };
        hooks_.untomb = none;
        hooks_.untombShut = none;
        hooks_.noteHowAdded = [](std::string, bool, bool, bool, bool) -> QCoro::Task<> { co_return; };
        hooks_.subscribeFresh = [this](std::string id) -> QCoro::Task<> {
            listened_.push_back(id);
            co_return;
        };
        hooks_.afterAccept = none;
        hooks_.refreshContacts = []() -> QCoro::Task<> { co_return; };
        hooks_.openAdded = [this](std::string id, bool) -> QCoro::Task<> {
            opened_.push_back(id);
            co_return;
        };
        hooks_.processPeerBundle = [](std::string, std::string bundle) -> QCoro::Task<> {
            if (bundle == "bad") throw std::invalid_argument("signature does not hold");
            co_return;
        };
        hooks_.sessionHolds = [](std::string, LsBytes) -> QCoro::Task<bool> { co_return false; };
        hooks_.helloWaitsFrom = [](LsBytes) -> QCoro::Task<bool> { co_return false; };
        hooks_.sawIdentity = [](std::string, LsBytes) -> QCoro::Task<> { co_return; };
        hooks_.noteOldPeer = [this](std::string key, std::string, bool classic) -> QCoro::Task<> {
            oldPeers_.push_back(key + (classic ? ":classic" : ""));
            co_return;
        };
        hooks_.wantHello = [this](std::optional<LsBytes>, std::string fc, LsBytes) -> QCoro::Task<> {
            hellos_.push_back(fc);
            co_return;
        };
    }
    ~AddPathTest() override { db_->close(); }

    LinkAdd linkAdd(AddPath path, const std::string& link) {
        LinkAdd add;
        add.path = path;
        add.parts = *parseVeskUri(link);
        add.identity = keyOf(kKeyA);
        add.fc = add.parts.fc;
        return add;
    }

    TempFolder folder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::shared_ptr<VeskDb> db_;
    DbHandle conn_;
    AddPathHooks hooks_;
    bool quiet_ = false;
    std::vector<std::string> listened_, opened_, oldPeers_, hellos_;
};

TEST_F(AddPathTest, KeyPathAddsOnceThenSaysAlreadySaved) {
    EXPECT_EQ(runTask(addByLink(linkAdd(AddPath::key, v1()), std::nullopt, hooks_)), (LinkAnswer{"", true}));
    EXPECT_EQ(conn_->scalar("SELECT accepted FROM contacts WHERE vesk_id = ?", {kId}).asInt(), 1);
    EXPECT_EQ(runTask(addByLink(linkAdd(AddPath::key, v1()), std::nullopt, hooks_)),
              (LinkAnswer{l10n().appAlreadySaved(kId), true}));
    EXPECT_EQ(listened_.size(), 2u);
    EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(AddPathTest, BundleThatDoesNotBuildWritesNothing) {
    const std::string link = "zenfa://share?v=2&id=" + kId + "&onion=o&bundle=bad";
    EXPECT_EQ(runTask(addByLink(linkAdd(AddPath::bundle, link), std::nullopt, hooks_)),
              (LinkAnswer{l10n().appBundleError("signature does not hold"), false}));
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM contacts").asInt(), 0);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(AddPathTest, HelloPathOwesAHelloAndNotesAnOlderPeer) {
    LinkAdd add = linkAdd(AddPath::helloShare, v3("QQ=="));
    add.classic = true;
    EXPECT_EQ(runTask(addByLink(add, std::nullopt, hooks_)), (LinkAnswer{std::string(l10n().helloSentOld()), true}));
    EXPECT_EQ(oldPeers_, std::vector<std::string>{"05" + std::string(64, 'a') + ":classic"});
    EXPECT_EQ(hellos_, std::vector<std::string>{std::string(64, 'f')});
    EXPECT_TRUE(listened_.empty());  // nothing to listen on until they answer

    // In the quiet container the same words answer, and nothing is sent.
    quiet_ = true;
    AddPathTest::oldPeers_.clear();
    hellos_.clear();
    conn_->execute("DELETE FROM contacts");
    EXPECT_EQ(runTask(addByLink(add, std::nullopt, hooks_)).message, l10n().helloSentOld());
    EXPECT_TRUE(hellos_.empty() && oldPeers_.empty());
}

}  // namespace
}  // namespace zenfa
