// New messages reach the user in the running program: a contact's message
// raises one banner and one system notification with the contact's nickname
// and text, whose tap opens the chat; the chat on screen and a muted chat
// raise none; a chat or group that keeps its content private and a stranger
// show neutral words; the vault's notifications go when the vault closes.
#include "wiring_fixture.h"

#include "app/contacts/screenshot_words.h"
#include "app/receive/arrival_notice.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_screen.h"
#include "app/state/app_state_notif.h"

namespace zenfa {
namespace {

struct Toast {
    int id = 0;
    std::optional<std::string> title;
    std::string body;
    std::optional<std::string> payload;
    bool silent = false;
};

class ArrivalNoticeTest : public WiringTest {
protected:
    ArrivalNoticeTest() {
        ArrivalNotices& n = arrivalNotices();
        n.show = [this](int id, std::optional<std::string> title, std::string body, std::optional<std::string> payload,
                        bool silent) -> QCoro::Task<void> {
            toasts.push_back({id, std::move(title), std::move(body), std::move(payload), silent});
            co_return;
        };
        n.cancel = [this](int id) { cancelled.push_back(id); };
        n.showBanner = [this](const BannerNote& note) {
            banners.push_back(note);
            return true;
        };
    }
    ~ArrivalNoticeTest() override { arrivalNotices() = ArrivalNotices{}; }

    void SetUp() override {
        WiringTest::SetUp();
        // The window is in front and the app is open.
        state->inFront = true;
        lockState().loaded = true;
        lockState().locked = false;
    }

    // Files a sealed frame as the onion drain does; the notifications it
    // raises do not hold the drain up, so they come a moment later.
    void deliver(const std::string& sealed) {
        awaitTask(state->boot().steps().receiveOnion({sealed}));
        spinEvents(100ms);
    }
    void arrive(const std::string& text, const std::string& uid) { deliver(fromAlice(text, uid)); }
    std::string fromAliceIn(const std::string& group, const std::string& text, const std::string& uid) {
        wire::WrapOptions options;
        options.msgUid = uid;
        options.groupId = group;
        return awaitTask(alice.layer->encryptTo(kMe, wire::wrapMessage(text, options)));
    }
    void sql(VeskDb& db, const std::string& statement) { awaitTask(db.open())->execute(statement, {}); }
    // The newest notification says `title` and `body`, the newest banner opens `opens`.
    void newest(std::size_t count, const std::string& title, const std::string& body,
                std::optional<std::string> opens) {
        ASSERT_EQ(toasts.size(), count);
        EXPECT_EQ(toasts.back().title, title);
        EXPECT_EQ(toasts.back().body, body);
        ASSERT_EQ(banners.size(), count);
        EXPECT_EQ(banners.back().avatarPeer, opens);
    }
    static std::int64_t unread(VeskDb& db) {
        return db.held()->scalar("SELECT unread FROM contacts WHERE vesk_id = 'alice'").asInt();
    }

    std::vector<Toast> toasts;
    std::vector<int> cancelled;
    std::vector<BannerNote> banners;
};

TEST_F(ArrivalNoticeTest, AContactsMessageNotifiesOnceAndTheOpenOrAMutedChatStaysQuiet) {
    boot();
    meetAlice();
    VeskDb& db = *everydayDb();
    sql(db, "UPDATE contacts SET nickname = 'Alice', avatar = 7 WHERE vesk_id = 'alice'");

    arrive("hi there", "in-1");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Alice");
    EXPECT_EQ(toasts[0].body, "hi there");
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].chat, "alice");
    EXPECT_EQ(banners[0].title, "Alice");
    EXPECT_EQ(banners[0].text, "hi there");
    EXPECT_EQ(banners[0].avatarPeer, "alice");
    EXPECT_EQ(banners[0].avatar, 7);
    // The banner showed it: the notification does not sound again.
    EXPECT_TRUE(toasts[0].silent);
    EXPECT_EQ(unread(db), 1);
    // The chat list follows.
    EXPECT_TRUE(drive([&] {
        const auto& lines = state->session().lists.contactPreviews;
        return lines.size() == 1 && lines[0].unread == 1 && lines[0].lastLine == "hi there";
    }));

    // The payload is the chat's tag, never its id; a tap finds the chat and the message.
    ASSERT_TRUE(toasts[0].payload);
    EXPECT_NE(*toasts[0].payload, "alice");
    EXPECT_EQ(awaitTask(notifChatFor(*toasts[0].payload)), "alice");
    EXPECT_EQ(awaitTask(currentSession()->ringOf(toasts[0].id, "alice")), "in-1");

    // An edit that overtook its message: the notification shows the edited text.
    wire::WrapOptions editing;
    editing.edit = wire::EditFrame{"in-e", "edited before it came"};
    deliver(awaitTask(alice.layer->encryptTo(kMe, wire::wrapMessage("", editing))));
    EXPECT_EQ(toasts.size(), 1u);
    arrive("as first written", "in-e");
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].body, "edited before it came");
    EXPECT_EQ(toasts[1].id, toasts[0].id);  // the chat's one notification, replaced
    EXPECT_EQ(unread(db), 2);

    // A disappearing message's notification goes when the message would burn.
    wire::WrapOptions burning;
    burning.msgUid = "in-b";
    burning.burnSeconds = 5;
    deliver(awaitTask(alice.layer->encryptTo(kMe, wire::wrapMessage("gone soon", burning))));
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_TRUE(cancelled.empty());
    runFor(6'000);
    EXPECT_EQ(cancelled, std::vector<int>{toasts[2].id});

    // The chat on screen: read at once, nothing raised.
    state->outbox().claimChat("alice", &currentSession()->live());
    arrive("while reading", "in-2");
    EXPECT_EQ(unread(db), 0);
    state->outbox().releaseChat("alice");

    // A muted chat counts the message but raises nothing.
    sql(db, "UPDATE contacts SET muted = 1 WHERE vesk_id = 'alice'");
    arrive("muted", "in-3");
    EXPECT_EQ(unread(db), 1);
    EXPECT_EQ(toasts.size(), 3u);
    EXPECT_EQ(banners.size(), 3u);
}

TEST_F(ArrivalNoticeTest, PrivateChatsAndGroupsShowNeutralWordsAndAStrangerTheRequestWords) {
    boot();
    meetAlice();
    VeskDb& db = *everydayDb();
    sql(db, "UPDATE contacts SET nickname = 'Alice' WHERE vesk_id = 'alice'");

    // A protected group and a room keep what was said out of the notification.
    awaitTask(db.createGroup("g1", "Hikers", {"alice"}, std::string("alice"), false));
    awaitTask(db.createGroup("g2", "Open", {"alice"}, std::string("alice"), false));
    sql(db, "UPDATE groups SET shots_on = 1 WHERE group_id = 'g1'");
    deliver(fromAliceIn("g2", "plain group", "in-g2"));
    newest(1, "Open", "Alice: plain group", "g2");
    EXPECT_TRUE(banners.back().group);
    deliver(fromAliceIn("g1", "kept in", "in-g1"));
    newest(2, "Zenfa", "New message", std::nullopt);  // a tap on the banner opens nothing
    EXPECT_EQ(db.held()->scalar("SELECT unread FROM groups WHERE group_id = 'g1'").asInt(), 1);

    // A chat whose screenshot rule holds (the phone side of the same code):
    // alice's app turned it on, and her message says so.
    state->delivery().screen().ports.desktop = [] { return false; };
    wire::WrapOptions options;
    options.msgUid = "in-s";
    const std::string worded = shotsPut(*shotsBodyOf(wire::wrapMessage("not for the shade", options)),
                                        {true, clock.nowMs() - 5'000});
    deliver(awaitTask(alice.layer->encryptTo(kMe, worded)));
    newest(3, "Zenfa", "New message", std::nullopt);

    // A stranger: the request words, without the text.
    sql(db, "UPDATE contacts SET accepted = 0, shots_on = 0 WHERE vesk_id = 'alice'");
    arrive("buy my coins", "in-r");
    newest(4, "New request", "Someone you have not added wrote to you", std::nullopt);
}

TEST_F(ArrivalNoticeTest, TheVaultsNotificationsGoWhenItCloses) {
    boot();
    meetAlice();
    openVault();
    ASSERT_EQ(awaitTask(wiring->vault().work().hideChats({}, {"alice"})), 1);
    ASSERT_TRUE(currentSession()->isHidden("alice"));
    lockState().inVault = true;

    arrive("hidden words", "in-v");
    ASSERT_EQ(toasts.size(), 1u);
    // A hidden chat's notification never says who wrote or what.
    EXPECT_EQ(toasts[0].title, "Zenfa");
    EXPECT_EQ(toasts[0].body, "New message");
    EXPECT_EQ(state->session().vaultNotifTags, std::set<std::string>{"alice"});

    state->session().lockingUp();
    EXPECT_TRUE(drive([&] { return !cancelled.empty(); }));
    EXPECT_EQ(cancelled, std::vector<int>{toasts[0].id});
    EXPECT_TRUE(state->session().vaultNotifTags.empty());
    lockState().inVault = false;
}

}  // namespace
}  // namespace zenfa
