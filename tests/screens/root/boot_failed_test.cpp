// The boot failure page in its two forms, and starting fresh only after two
// confirmations.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/runtime/clock.h"
#include "l10n/desk_words.h"
#include "l10n/desktop_flag.h"
#include "l10n/l10n.h"
#include "screens/root/root_pages.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"

namespace zenfa {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

class BootFailedTest : public ::testing::Test {
protected:
    BootFailedTest() {
        setDesktopFlag(true);
        window.resize(420, 800);
        window.show();
    }
    ~BootFailedTest() override { setDesktopFlag(false); }

    BootFailedPage* page(bool keys) {
        BootFailedChoices c;
        c.retry = [this] { ++retried; };
        if (keys) c.reopen = [this] { ++reopened; };
        c.restore = [this] { ++restored; };
        c.startFresh = [this] { ++freshStarts; };
        auto* p = new BootFailedPage("SealedDamaged: vesk.db", std::move(c), &window);
        p->resize(window.size());
        p->show();
        return p;
    }
    kit::PressScale* button(const QString& label) {
        for (auto* w : window.findChildren<kit::PressScale*>())
            if (w->accessibleName() == label && w->isVisible()) return w;
        return nullptr;
    }
    void settle() {
        clock.advance(Millis{500});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TestClock clock;
    ScopedClock scope{clock};
    QWidget window;
    int retried = 0, reopened = 0, restored = 0, freshStarts = 0;
};

TEST_F(BootFailedTest, TheKeyStorageFormOffersReopeningAndNoLastResorts) {
    struct Case {
        bool keys;
        std::string_view line;
    };
    for (const Case c : {Case{false, l10n().bootFailedThisIsAFault()},
                         Case{true, DeskWords(l10n()).bootFailedKeysDidNotAnswerShown()}}) {
        SCOPED_TRACE(c.keys ? "key storage" : "fault");
        BootFailedPage* p = page(c.keys);
        EXPECT_EQ(p->offersReopen(), c.keys);
        EXPECT_EQ(button("Close and reopen Zenfa") != nullptr, c.keys);
        EXPECT_EQ(button("Restore a backup") != nullptr, !c.keys);
        EXPECT_EQ(button("Start fresh") != nullptr, !c.keys);
        ASSERT_NE(button("Try again"), nullptr);
        button("Try again")->activate();
        if (c.keys) button("Close and reopen Zenfa")->activate();
        else button("Restore a backup")->activate();
        bool lineShown = false;
        for (auto* w : p->findChildren<QWidget*>())
            if (w->accessibleName() == q(c.line)) lineShown = true;
        EXPECT_TRUE(lineShown) << c.line;
        delete p;
    }
    EXPECT_EQ(retried, 2);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(restored, 1);
}

TEST_F(BootFailedTest, StartingFreshTakesTwoConfirmations) {
    page(false);
    button("Start fresh")->activate();
    settle();
    ASSERT_NE(button("Continue"), nullptr);
    button("Cancel")->activate();
    settle();
    EXPECT_EQ(button(q(l10n().bootFailedStartFreshYes())), nullptr);
    EXPECT_EQ(freshStarts, 0);

    button("Start fresh")->activate();
    settle();
    button("Continue")->activate();
    settle();
    EXPECT_EQ(freshStarts, 0);  // one yes is not enough
    ASSERT_NE(button(q(l10n().bootFailedStartFreshYes())), nullptr);
    button(q(l10n().bootFailedStartFreshYes()))->activate();
    settle();
    EXPECT_EQ(freshStarts, 1);
}

}  // namespace
}  // namespace zenfa
