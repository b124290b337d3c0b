// The developer chat on the conversation page, driven by the mouse: the
// choice note and its pill, the notice a failed start leaves above the
// composer, the line that stands in for the composer, the notice of the
// developer's new key, and the welcome row over the thread.
#include <gtest/gtest.h>

#include <QTest>

#include "app/lock/within.h"
#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/chat_bars.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/message_list.h"
#include "widgets/kit/bar_controls.h"
#include "widgets/kit/banners.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/dev_note.h"
#include "widgets/kit/kit_style.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

class DevPage : public ChatPageFixture {
protected:
    DevPage() {
        setUpVeskFonts();
        forgetDevChoices();
    }
    ~DevPage() override { forgetDevChoices(); }

    std::unique_ptr<ChatPage> page() {
        ChatHooks h = hooks();
        h.devShown = [this] { return line; };
        h.devBegin = [this](bool anon) -> QCoro::Task<DevStart> {
            begun.push_back(anon);
            co_await gate;
            co_return outcome;
        };
        return showPage(ChatOpen{.peerId = dev, .nickname = "Teodrin"}, h);
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton);
    }

    const std::string dev = "dev:m1";
    std::optional<DevRow> line;
    Completer gate = Completer::completed();
    DevStart outcome = DevStart::ok;
    std::vector<bool> begun;
};

TEST_F(DevPage, TheNoteTogglesTheNameUntilTheChatStartsAndIsLockedWhileItStarts) {
    auto p = page();
    EXPECT_EQ(p->bottomBarKey(), "bar_composer");
    ASSERT_NE(p->devNote(), nullptr);
    EXPECT_FALSE(p->devNote()->anonymous());
    EXPECT_EQ(p->devNote()->pill().text(), "Write anonymously");
    EXPECT_EQ(p->devNote()->back(), nullptr);
    keepChatPicture(renderOffscreen(p.get()), "dev-note-words");
    const int haptics = kit::hapticCount();
    click(&p->devNote()->pill());
    settle();
    EXPECT_TRUE(p->state().devAnon());
    ASSERT_NE(p->devNote(), nullptr);
    EXPECT_EQ(p->devNote()->pill().text(), "Anonymous");
    ASSERT_NE(p->devNote()->back(), nullptr);
    EXPECT_EQ(p->devNote()->back()->text(), "Use my three words");
    EXPECT_GT(kit::hapticCount(), haptics);
    keepChatPicture(renderOffscreen(p.get()), "dev-note-anonymous");
    click(p->devNote()->back());
    settle();
    EXPECT_FALSE(p->state().devAnon());
    click(&p->devNote()->pill());
    settle();
    // While the first message starts the chat the note takes no taps.
    gate = Completer();
    runDetached(p->state().sendBody("hello"));
    settle();
    ASSERT_NE(p->devNote(), nullptr);
    EXPECT_TRUE(p->devNote()->locked());
    click(&p->devNote()->pill());
    settle();
    EXPECT_TRUE(p->state().devAnon());
    gate.complete();
    settle();
    EXPECT_EQ(begun, std::vector<bool>{true});
    // Started, the note goes for good.
    EXPECT_EQ(p->devNote(), nullptr);
}

TEST_F(DevPage, AFailedStartLeavesItsNoticeAboveTheComposer) {
    struct Case {
        DevStart outcome;
        QString text;
    };
    const Case cases[] = {
        {DevStart::keyFailed, "Could not check Teodrin's key. Nothing was sent."},
        {DevStart::needsUpdate, "Update Zenfa to message Teodrin."},
    };
    for (const Case& c : cases) {
        outcome = c.outcome;
        auto p = page();
        EXPECT_EQ(p->devNotice(), nullptr);
        runTask(p->state().sendBody("hello"));
        settle();
        ASSERT_NE(p->devNotice(), nullptr);
        EXPECT_TRUE(p->devNotice()->isVisible());
        EXPECT_TRUE(p->state().devKeyFailed() || p->state().devStartFailed());
        EXPECT_NE(p->devNote(), nullptr);  // the choice stays open
        spinUntil([] { return false; }, std::chrono::milliseconds(400));  // the notice has come in
        keepChatPicture(renderOffscreen(p.get()), c.outcome == DevStart::keyFailed ? "dev-key-failed" : "dev-update");
        outcome = DevStart::ok;
        runTask(p->state().sendBody("again"));
        settle();
        EXPECT_EQ(p->devNotice(), nullptr);
    }
}

TEST_F(DevPage, AChatThatCanOnlyBeReadShowsItsLineInsteadOfTheComposer) {
    struct Case {
        const char* name;
        DevRow row;
        QString text;
    };
    const Case cases[] = {
        {"retired", DevRow{.chatId = dev, .started = true, .keyStatus = DevKeyStatus::retired},
         "This key was retired. Nothing more can be sent or received here."},
        {"nameless", DevRow{.chatId = dev, .started = true, .anon = true, .nameless = true},
         "The name made for this chat stays on the device it was made on, so here it can only be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = c.row;
        auto p = page();
        EXPECT_EQ(p->bottomBarKey(), "bar_dev_stop");
        EXPECT_FALSE(p->composer().isVisible());
        auto* bar = dynamic_cast<RequestLockBar*>(p->bottomBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->line(), c.text);
        EXPECT_EQ(p->devNote(), nullptr);
        keepChatPicture(renderOffscreen(p.get()), QString("dev-stop-") + c.name);
    }
    // The line goes once the key is current again.
    line = DevRow{.chatId = dev, .started = true};
    auto p = page();
    EXPECT_EQ(p->bottomBarKey(), "bar_composer");
}

TEST_F(DevPage, TheDevelopersNewKeyIsToldOverTheThreadAndTheWelcomeRowLeadsIt) {
    line = DevRow{.chatId = dev, .started = true, .keyStatus = DevKeyStatus::previous};
    auto p = page();
    ASSERT_NE(p->devKeyNotice(), nullptr);
    EXPECT_TRUE(p->devKeyNotice()->isVisible());
    ASSERT_FALSE(p->state().rows().empty());
    EXPECT_TRUE(p->state().rows().front()->welcome);
    keepChatPicture(renderOffscreen(p.get()), "dev-new-key");
    line->keyStatus = DevKeyStatus::current;
    p->state().onAppStateChanged();
    settle();
    EXPECT_EQ(p->devKeyNotice(), nullptr);
}

TEST_F(DevPage, ARowThatCameThroughTheDeveloperChatCarriesItsTag) {
    addRow("s1", 1'000, "in");
    addRow("s2", 2'000, "in");
    addRow("s3", 3'000, "out");
    exec(*live, "UPDATE messages SET via_dev = 1 WHERE msg_uid IN ('s1', 's3')");
    auto p = showPage({}, hooks());
    EXPECT_EQ(p->thread().lookOf(*p->state().byUid("s1"), true).viaTag, "Via developer chat");
    EXPECT_EQ(p->thread().lookOf(*p->state().byUid("s2"), true).viaTag, "");
    EXPECT_EQ(p->thread().lookOf(*p->state().byUid("s3"), true).viaTag, "");  // own rows never
}

}  // namespace
}  // namespace zenfa::test
