#include "screens/identity/blocked_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/contacts/safety_number.h"
#include "app/lock/within.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pill that lifts one block.
class UnblockButton : public kit::PressScale {
public:
    UnblockButton(Action tap, QWidget* parent) : PressScale(parent) {
        setScaleFactor(0.94);
        setLabel(q(l10n().commonUnblock()));
        setTap(std::move(tap));
        const double w = kit::textWidth(q(l10n().commonUnblock()), kit::sansFont(12.5, 600)) + 28;
        setFixedSize(int(std::ceil(w)), 32);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kit::withOpacity(VeskColors::amber(), 0.45), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        kit::drawText(p, rect(), q(l10n().commonUnblock()), kit::sansFont(12.5, 600), VeskColors::amberText(),
                      Qt::AlignCenter);
    }
};

// A disc with an icon, in place of an avatar for a blocked key.
class KeyDisc : public QWidget {
public:
    explicit KeyDisc(QWidget* parent) : QWidget(parent) { setFixedSize(38, 38); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(VeskColors::rose(), 0.14));
        p.drawEllipse(rect());
        kit::paintStrokeIcon(p, QRectF(9, 9, 20, 20),
                             QStringList{"M15 7a4 4 0 1 1-3.9 5H3v3h3v3h3v-3h2.1A4 4 0 0 1 15 7z", "M3 3l18 18"},
                             VeskColors::rose(), kit::style::kIconStroke);
    }
};

}  // namespace

Bytes blockedKeyBytes(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        out.push_back(hi < 0 || lo < 0 ? 0 : std::uint8_t(hi * 16 + lo));
    }
    return out;
}

BlockedScreen::Source BlockedScreen::sessionSource() {
    Source s;
    s.contacts = []() -> QCoro::Task<std::vector<Contact>> { co_return std::vector<Contact>{}; };
    s.keys = []() -> QCoro::Task<std::vector<Key>> {
        std::vector<Key> out;
        for (const auto& k : co_await currentSession()->blockedKeys()) out.push_back({k.at, k.x});
        co_return out;
    };
    s.unblock = [](std::string) -> QCoro::Task<void> { co_return; };
    s.unblockKey = [](std::string key) -> QCoro::Task<void> { co_await currentSession()->unblockKey(std::move(key)); };
    return s;
}

BlockedScreen::BlockedScreen(Source source, std::function<void()> close, QWidget* parent)
    : IdentityPage(std::move(close), parent), source_(std::move(source)) {
    setObjectName("blocked");
    list_ = frame(q(l10n().settingsBlocked()), QMargins(20, 8, 20, 32), 720);
    runDetached(load());
}

BlockedScreen::~BlockedScreen() { *alive_ = false; }

QCoro::Task<void> BlockedScreen::load() {
    auto alive = alive_;
    std::vector<Contact> contacts;
    if (source_.contacts) contacts = co_await source_.contacts();
    if (!*alive) co_return;
    std::vector<Key> keys;
    if (source_.keys) keys = co_await source_.keys();
    if (!*alive) co_return;
    contacts_ = std::move(contacts);
    keys_ = std::move(keys);
    loading_ = false;
    rebuild();
}

QCoro::Task<void> BlockedScreen::lift(std::string rowId, std::string target, bool key) {
    if (!leaving_.insert(rowId).second) co_return;
    kit::haptic(kit::Haptic::lightImpact);
    rebuild();
    auto alive = alive_;
    if (key && source_.unblockKey) co_await source_.unblockKey(target);
    if (!key && source_.unblock) co_await source_.unblock(target);
    if (!*alive) co_return;
    co_await sleepFor(Millis(kReloadDelayMs));
    if (!*alive) co_return;
    co_await load();
    if (!*alive) co_return;
    leaving_.erase(rowId);
    rebuild();
}

QCoro::Task<void> BlockedScreen::unblock(std::string id) {
    std::string rowId = id;
    co_await lift(std::move(rowId), std::move(id), false);
}

QCoro::Task<void> BlockedScreen::unblockKey(std::string key) {
    std::string rowId = "key:" + key;
    co_await lift(std::move(rowId), std::move(key), true);
}

void BlockedScreen::rebuild() {
    QVBoxLayout* list = list_;
    clearLayout(list);
    if (loading_) return;
    if (showsEmpty()) {
        list->addStretch(1);
        auto* disc = new kit::IconCard(QStringList{"M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z", "M8 12h8"},
                                       q(l10n().blockedNoOneIsBlocked()), QString(), {}, body());
        disc->setObjectName("blockedEmpty");
        list->addWidget(disc);
        list->addStretch(2);
        return;
    }
    const auto rowOf = [this](QWidget* lead, const QString& title, const QString& second, const std::string& rowId,
                              std::function<void()> tap) {
        auto* row = new QWidget(body());
        row->setObjectName(QString::fromStdString("row-" + rowId));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 8, 0, 8);
        h->setSpacing(12);
        lead->setParent(row);
        h->addWidget(lead);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(new kit::KitText(title, kit::sansFont(14, 500), ColourRole(VeskColors::text), 1));
        if (!second.isEmpty())
            lines->addWidget(new kit::KitText(second, kit::monoFont(10.5, 500), ColourRole(VeskColors::text2), 1));
        h->addLayout(lines, 1);
        auto* button = new UnblockButton(std::move(tap), row);
        button->setObjectName(QString::fromStdString("unblock-" + rowId));
        h->addWidget(button);
        if (leaving(rowId)) {
            row->setEnabled(false);
            row->setMaximumHeight(0);
        }
        return row;
    };
    for (const auto& c : contacts_) {
        const QString id = QString::fromStdString(c.id);
        auto* face = new kit::ZenfaAvatar(id, 38, std::nullopt, true);
        list->addWidget(rowOf(face, c.nickname ? QString::fromStdString(*c.nickname) : id, c.nickname ? id : QString(),
                              c.id, [this, id = c.id] { runDetached(unblock(id)); }));
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs());
    for (const auto& k : keys_) {
        const auto number = keyNumber(blockedKeyBytes(k.key));
        const QString shown = QString::fromStdString(number.value_or(k.key));
        const QString title = q(l10n().blockedKey()) + "  " +
                              QString::fromStdString(dayMonthMaybeYear(QDateTime::fromMSecsSinceEpoch(k.at), now));
        auto* row = rowOf(new KeyDisc(nullptr), title, shown, "key:" + k.key,
                          [this, key = k.key] { runDetached(unblockKey(key)); });
        row->setAccessibleName(q(l10n().pairCodeKeyNumber()) + " " + shown);
        list->addWidget(row);
    }
    list->addStretch(1);
}

}  // namespace zenfa
