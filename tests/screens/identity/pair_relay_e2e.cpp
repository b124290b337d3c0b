// Two people add each other by a code through the screens: this process's
// engine shows the code in the panel, a second engine in its own process
// takes it in the entry, both through the loopback third-party relay; the
// code is read off the panel and typed as read out, both screens show the
// match, and each side's "Add" adds the other's invite.
#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "app/contacts/pair_code_runs.h"
#include "app/engine/vesk_engine.h"
#include "core/util/encoding.h"
#include "relay_process.h"
#include "screens/identity/pair_views.h"
#include "support/event_loop.h"
#include "support/test_paths.h"
#include "widgets/kit/code_field.h"
#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;
using vesk::relay::test::PeerEngine;
using vesk::relay::test::TestRelay;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One side's invite and what its run asked of the database side.
struct Side {
    std::string mine;
    std::vector<std::string> added;
    PairHooks hooks() {
        PairHooks h;
        h.invite = [this]() -> QCoro::Task<std::optional<PairMine>> { co_return PairMine{bytes(mine), {}}; };
        h.peerOf = [](Bytes theirs) -> QCoro::Task<std::optional<PairPeer>> {
            co_return PairPeer{text(theirs), text(theirs), std::nullopt};
        };
        h.hold = [](PairMine, PairPeer) -> QCoro::Task<void> { co_return; };
        h.add = [this](PairPeer peer, PairMine, bool) -> QCoro::Task<PairAdded> {
            added.push_back(peer.link);
            co_return PairAdded{"Added " + peer.link, true};
        };
        h.drop = [](PairMine) -> QCoro::Task<void> { co_return; };
        return h;
    }
};

TEST(PairScreensOverTheRelay, TheCodeShownOnOneScreenAndTypedOnTheOtherAddsBoth) {
    ASSERT_EQ(TestRelay::unavailableReason(), "");
    TestRelay relay;
    PeerEngine peer;
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(peer.startProgram(test::binPath("vesk_library_peer")));
    peer.call("VeskRestoreIdentity\tss\t" + std::string(64, '3') + "\t" + std::string(64, '4'));
    peer.call("VeskSetTransportMode\ts\tbalanced");
    peer.call("VeskNostrInit\ts\t" + relay.url());
    static VeskEngine engine(test::binPath("libvesk.so"));
    engine.restoreIdentity(std::string(64, '1'), std::string(64, '2'));
    engine.setTransportMode("balanced");  // the test relay is reached straight
    engine.nostrInit(relay.url());
    motion::setMotionStill(true);

    Side a{"invite of A"}, b{"invite of B"};
    PairCodes codes;
    PairCodePanel::Sources sources;
    sources.codes = &codes;
    sources.box = [] { return std::string("everyday"); };
    sources.ports.hooks = [&] { return withEnginePairing(engine, a.hooks()); };
    std::vector<std::string> closedA, closedB;
    PairCodePanel panel(sources, false, [&](const std::string& said) { closedA.push_back(said); });
    // The other engine's pairing job through its line protocol.
    auto onPeer = [&] {
        PairHooks h = b.hooks();
        h.share = [&](Bytes link) -> QCoro::Task<std::string> { co_return peer.call("VeskPairShare\ts\t" + toBase64(link)); };
        h.join = [&](std::string digits, Bytes link) -> QCoro::Task<std::string> {
            co_return peer.call("VeskPairJoin\tss\t" + digits + "\t" + toBase64(link));
        };
        h.step = [&](std::int64_t handle) -> QCoro::Task<std::string> {
            co_return peer.call("VeskPairStep\tl\t" + std::to_string(handle));
        };
        h.close = [&](std::int64_t handle) -> QCoro::Task<void> {
            peer.call("VeskPairCancel\tl\t" + std::to_string(handle));
            co_return;
        };
        return h;
    };
    PairJoin entry([&] { return PairRun::join(onPeer()); }, PairPorts{},
                   [&](const std::string& said) { closedB.push_back(said); });
    for (QWidget* w : {static_cast<QWidget*>(&panel), static_cast<QWidget*>(&entry)}) {
        w->resize(400, 560);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
    }
    auto click = [](QWidget* in, const char* name) {
        QWidget* target = in->findChild<QWidget*>(name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    click(&panel, "pairMake");
    ASSERT_TRUE(test::spinUntil([&] { return panel.faceKey() == "live"; }, 20s)) << panel.statusText().toStdString();
    const QString code = panel.findChild<kit::PressScale*>("pairDigits")->label();
    ASSERT_EQ(code.size(), 10);
    // Typed as read out, with a hyphen between the groups.
    QGuiApplication::clipboard()->setText(QString(code).replace(2, 1, '-'));
    QTest::keyClick(entry.field()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(entry.field()->text(), code);
    click(&entry, "pairJoinAdd");
    ASSERT_TRUE(test::spinUntil([&] { return panel.faceKey() == "matched" && entry.faceKey() == "matched"; }, 40s))
        << panel.statusText().toStdString() << " / " << entry.statusText().toStdString();
    click(&panel, "pairAdd");
    click(&entry, "pairAdd");
    ASSERT_TRUE(test::spinUntil([&] { return !closedA.empty() && !closedB.empty(); }, 20s));
    EXPECT_EQ(closedA, std::vector<std::string>{"Added invite of B"});
    EXPECT_EQ(closedB, std::vector<std::string>{"Added invite of A"});
    EXPECT_EQ(codes.of("everyday"), nullptr) << "the added code is let go";
    motion::setMotionStill(false);
}

}  // namespace
}  // namespace zenfa
