// The way into introducing from a chat: the row waits until the contact is
// accepted, then opens the sheet over the running program's contacts, with
// the weekly budget of the container shown.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/lock/lock_fixture.h"
#include "app/lock/vesk_container.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "l10n/l10n.h"
#include "screens/identity/introduce_door.h"
#include "screens/identity/introduce_sheet.h"
#include "support/event_loop.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

ContactPreview line(const std::string& id, bool blocked = false) {
    ContactPreview p;
    p.id = id;
    p.blocked = blocked;
    return p;
}

IntroduceSheet* sheetIn(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* sheet = dynamic_cast<IntroduceSheet*>(w)) return sheet;
    return nullptr;
}

TEST(IntroduceDoor, TheRowWaitsForAcceptanceThenOpensTheSheetWithTheShownContainersBudget) {
    motion::setMotionStill(true);
    test::LockFixture f;
    TestClock clock;
    ScopedClock scoped(clock);
    AppState state;
    state.session().lists.contactPreviews = {line("amber-river-stone"), line("blocked-one-here", true),
                                             line("quiet-maple-lantern")};
    QWidget window;
    window.resize(420, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();

    const kit::DeskMenuItem waiting = introduceMenuItem(&window, "amber-river-stone", "Amber", false);
    EXPECT_FALSE(waiting.onTap);
    EXPECT_EQ(waiting.sub.toStdString(), l10n().chatAcceptThemFirst());

    for (bool spent : {false, true}) {
        if (spent) {
            // Five introductions this week from the everyday container.
            std::string times = "[";
            for (int i = 0; i < 5; ++i) times += (i ? "," : "") + std::to_string(clock.nowMs() - 1000 * (i + 1));
            f.prefs->write(VeskContainer::everyday.key("zenfa.intro.sent"), times + "]");
        }
        const kit::DeskMenuItem row = introduceMenuItem(&window, "amber-river-stone", "Amber", true);
        ASSERT_TRUE(row.onTap);
        row.onTap();
        ASSERT_TRUE(test::spinUntil([&] { return sheetIn(&window) != nullptr; }));
        IntroduceSheet* sheet = sheetIn(&window);
        EXPECT_EQ(sheet->pickable(), std::vector<std::string>{"quiet-maple-lantern"});
        sheet->pick("quiet-maple-lantern");
        EXPECT_EQ(sheet->canSend(), !spent);
        qDeleteAll(window.findChildren<kit::VeskSheet*>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    motion::setMotionStill(false);
}

}  // namespace
}  // namespace zenfa
