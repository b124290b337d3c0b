// The kit gallery: every control in one page.
#include "gallery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/kit/avatar.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/banners.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/marks.h"
#include "widgets/kit/nav_tabs.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/entrance.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::test {
namespace {

using namespace zenfa::kit;

// Paints with a function; for the marks that are painter helpers.
class Painted : public QWidget {
public:
    Painted(QSize size, std::function<void(QPainter&, QRectF)> paint) : paint_(std::move(paint)) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, QRectF)> paint_;
};

class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), VeskColors::surface());
    }
};

QWidget* row(std::initializer_list<QWidget*> items, int spacing = 10) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget* i : items) h->addWidget(i);
    h->addStretch(1);
    return w;
}

QWidget* buttons() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new VeskPrimaryButton("Send invite", [] {}));
    v->addWidget(new VeskPrimaryButton("Not ready"));
    auto* busy = new VeskPrimaryButton("Sending 40 %");
    busy->setBusy(true);
    v->addWidget(busy);
    v->addWidget(new VeskGhostButton("Scan a code", [] {}));
    v->addWidget(new VeskGhostButton("Later", [] {}, true));
    v->addWidget(new ToolWideButton("Clean a photo", icons::film(), true, [] {}));
    v->addWidget(new ToolWideButton("Share file", icons::copy(), false, [] {}));
    return w;
}

QWidget* marks() {
    auto* icons = row({new StrokeIcon(icons::chevronForward(), 24, VeskColors::text(), 1.6, true),
                       new StrokeIcon({"M12 12a4 4 0 1 0 0-8a4 4 0 1 0 0 8z", "M4 20c1.5-3.5 4.5-5 8-5s6.5 1.5 8 5"}, 24,
                                      VeskColors::amber(), 1.6, false),
                       new StrokeIcon({"M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z"}, 24,
                                      VeskColors::text2(), 1.6, false),
                       new StrokeIcon(icons::check(), 24, VeskColors::green(), 2.0, false),
                       new StrokeIcon({"M6 19v-6", "M12 19V5", "M18 19v-9"}, 24, VeskColors::text(), 2.0, false),
                       new StrokeIcon(icons::film(), 24, VeskColors::warm(), 1.6, false),
                       new Painted({8, 11}, [](QPainter& p, QRectF r) { paintTick(p, QRectF(0, 0, 7.04, 11), VeskColors::text3()); (void)r; }),
                       new Painted({20, 20}, [](QPainter& p, QRectF r) { paintTierMark(p, r, SupporterTier::supporter, VeskColors::amber()); }),
                       new Painted({20, 20}, [](QPainter& p, QRectF r) { paintTierMark(p, r, SupporterTier::patron, VeskColors::violet()); }),
                       new Painted({20, 20}, [](QPainter& p, QRectF r) { paintTierMark(p, r, SupporterTier::guardian, VeskColors::rose()); }),
                       new Painted({23, 23}, [](QPainter& p, QRectF r) { paintBrandGlyph(p, r, Brand::x, VeskColors::text()); }),
                       new Painted({23, 23}, [](QPainter& p, QRectF r) { paintBrandGlyph(p, r, Brand::mastodon, VeskColors::text()); }),
                       new Painted({14, 14}, [](QPainter& p, QRectF r) { paintNoticeGlyph(p, r, NoticeGlyph::shield, VeskColors::rose()); }),
                       new Painted({14, 14}, [](QPainter& p, QRectF r) { paintNoticeGlyph(p, r, NoticeGlyph::clock, VeskColors::yellow()); }),
                       new Painted({14, 14}, [](QPainter& p, QRectF r) { paintNoticeGlyph(p, r, NoticeGlyph::link, VeskColors::sky()); }),
                       new Painted({20, 20}, [](QPainter& p, QRectF r) { paintNoticeGlyph(p, r, NoticeGlyph::people, VeskColors::text()); })});
    return icons;
}

QWidget* faces() {
    auto* avatars = row({new ZenfaAvatar("abc", 38, {}, false), new ZenfaAvatar("quiet-red-fox", 56, {}, false),
                         new ZenfaAvatar("", 28, {}, false), new ZenfaAvatar("x", 40, 0, false),
                         new ZenfaAvatar("x", 40, 1110, false), new ZenfaAvatar("x", 40, 4 * 4 + 2, false),
                         new ZenfaAvatar("x", 40, 48 * 13 + 9 * 4, false), new ZenfaAvatar("x", 40, 48 * 19 + 11 * 4 + 1, false)});
    auto* apps = row({new Painted({52, 52}, [](QPainter& p, QRectF r) { paintAppFaceIcon(p, r, "zenfa"); }),
                      new Painted({52, 52}, [](QPainter& p, QRectF r) { paintAppFaceIcon(p, r, "notes"); }),
                      new Painted({52, 52}, [](QPainter& p, QRectF r) { paintAppFaceIcon(p, r, "weather"); }),
                      new Painted({52, 52}, [](QPainter& p, QRectF r) { paintAppFaceIcon(p, r, "tasks"); }),
                      new Painted({52, 52}, [](QPainter& p, QRectF r) { paintAppFaceIcon(p, r, "news"); }),
                      new Painted({15, 15}, [](QPainter& p, QRectF r) { paintAppFaceGlyph(p, r, "weather", VeskColors::text2()); }),
                      new Painted({15, 15}, [](QPainter& p, QRectF r) { paintAppFaceGlyph(p, r, "tasks", VeskColors::text2()); }),
                      new Painted({15, 15}, [](QPainter& p, QRectF r) { paintAppFaceGlyph(p, r, "zenfa", VeskColors::text2()); })});
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(avatars);
    v->addWidget(apps);
    return w;
}

QWidget* settings() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new VeskSection("Privacy"));
    v->addWidget(new VeskGroup({new VeskRow({.title = "Read receipts", .onTap = [] {}, .toggle = true}),
                                new VeskRow({.title = "Theme", .value = QString("Dark"), .onTap = [] {}}),
                                new VeskRow({.title = "Devices", .detail = QString("Two linked computers"),
                                             .note = QString("Last seen today"), .icon = icons::copy()}),
                                new VeskRow({.title = "Typing", .toggle = false, .pending = true})}));
    v->addWidget(new VeskSection("Danger"));
    v->addWidget(new VeskGroup({new VeskRow({.title = "Delete account", .onTap = [] {}, .icon = icons::warning(), .danger = true})},
                               true));
    v->addStretch(1);
    return w;
}

QWidget* feedback() {
    auto* bars = new QWidget;
    auto* bv = new QVBoxLayout(bars);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->addWidget(new VeskBar({.value = 0.6, .height = 4}));
    bv->addWidget(new VeskBar({.value = 1.7, .height = 3}));
    bv->addWidget(new VeskBar({.height = 5}));
    auto* badges = row({new CountBadge({.count = 3}), new CountBadge({.count = 120}),
                        new CountBadge({.count = 7, .fontSize = 11.5, .minWidth = 24, .fill = VeskColors::surface3(),
                                        .textColor = VeskColors::text(), .border = VeskColors::line2()}),
                        new CardAction("Open", [] {}, VeskColors::amber(), VeskColors::onAmber()),
                        new CardAction("Later", {}, VeskColors::amber(), VeskColors::onAmber()),
                        new CardAction("Skip", [] {}, std::nullopt, VeskColors::text(), true),
                        new CopiedMark(15), new VeskSwitch(true, [](bool) {}), new VeskSwitch(false, [](bool) {}),
                        new VeskSwitch(true, {})});
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(bars);
    v->addWidget(badges);
    v->addWidget(new NoticeBanner({.glyph = NoticeGlyph::clock, .text = "This room ends in 2 days.",
                                   .tone = VeskColors::yellow(), .onTap = [] {}}));
    v->addWidget(new NoticeBanner({.glyph = NoticeGlyph::shield, .text = "Screenshots are blocked in this chat.",
                                   .tone = VeskColors::rose(), .onClose = [] {}, .closeTip = "Close"}));
    return w;
}

QWidget* chrome() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(new PillTabs({"All", "Unread", "Groups"}, 1, [](int) {}));
    v->addWidget(new HomePin(icons::twoBubbles(), "Message requests", "2 people want to write", true, [] {}));
    v->addWidget(new HomePin(icons::chatBubble(), "Archived chats", "5 chats", false, [] {}));
    v->addWidget(new SheetHandle);
    v->addWidget(makeNavBar(VeskTab::chats, [](VeskTab) {}));
    auto* rail = makeWideRail(VeskTab::tools, [](VeskTab) {});
    rail->setFixedHeight(300);
    v->addWidget(row({rail, new motion::BreathingRing}));
    return w;
}

}  // namespace

QWidget* makeGallery() {
    auto* page = new Page;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);
    grid->addWidget(buttons(), 0, 0);
    grid->addWidget(settings(), 0, 1, 2, 1);
    grid->addWidget(marks(), 1, 0);
    grid->addWidget(faces(), 2, 0);
    grid->addWidget(feedback(), 3, 0);
    grid->addWidget(chrome(), 2, 1, 2, 1);
    grid->setColumnMinimumWidth(0, 520);
    grid->setColumnMinimumWidth(1, 420);
    page->resize(1000, 1250);
    return page;
}

QWidget* makeSwatch() {
    auto* page = new Page;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    v->addWidget(new VeskPrimaryButton("Send", [] {}));
    v->addWidget(new VeskGhostButton("Scan", [] {}));
    v->addWidget(row({new VeskSwitch(true, [](bool) {}), new VeskSwitch(false, [](bool) {}), new CountBadge({.count = 4}),
                      new ZenfaAvatar("abc", 36, {}, false), new ZenfaAvatar("x", 36, 1110, false),
                      new StrokeIcon(icons::check(), 22, VeskColors::amber(), 1.8, false)}));
    v->addWidget(new VeskBar({.value = 0.4, .height = 4}));
    v->addWidget(new VeskGroup({new VeskRow({.title = "Receipts", .onTap = [] {}, .toggle = true}),
                                new VeskRow({.title = "Theme", .value = QString("Dark"), .onTap = [] {}})}));
    page->resize(280, 330);
    return page;
}

}  // namespace zenfa::test
