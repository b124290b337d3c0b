// A real database, a stack with a host page, and chat pages recorded as the
// door opens them: the ground of the tests of the home's pages.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QPointer>
#include <QTest>
#include <QWidget>

#include "app/session/session_fixture.h"
#include "screens/home/chat_door.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::test {

class PageFixture : public SessionFixture {
protected:
    PageFixture() {
        motion::FrameClock::instance().forgetPendingFrame();
        motion::setMotionStill(true);
        setCurrentSession(std::make_shared<Session>(live));
        chatDoorPages().chat = [this](const ChatPageArgs& a) {
            opened.push_back(a);
            return keep(new QWidget);
        };
        host = keep(new QWidget);
        stack.push(std::make_shared<Route>(Route::Kind::page, host));
    }
    ~PageFixture() override {
        for (const auto& w : made) delete w.data();
        chatDoorPages() = {};
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    // Deleted with the fixture (routes do not own their pages).
    template <typename W>
    W* keep(W* w) {
        made.push_back(w);
        return w;
    }
    template <typename W>
    W* push(W* page) {
        keep(page)->resize(420, 540);
        stack.push(std::make_shared<Route>(Route::Kind::page, page));
        return page;
    }
    // Lets reads, timers and frames run, on the test clock and in real time.
    void settle(int rounds = 16) {
        for (int i = 0; i < rounds; ++i) {
            clock.advance(std::chrono::milliseconds(20));
            QTest::qWait(10);
        }
    }

    NavStack stack;
    QWidget* host;
    std::vector<ChatPageArgs> opened;
    std::vector<QPointer<QWidget>> made;
};

}  // namespace zenfa::test
