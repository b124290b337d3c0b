#include "screens/identity/key_verification.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/contacts/safety_number.h"
#include "app/lock/within.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "core/util/ascii_text.h"
#include "l10n/l10n.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QFont groupFont() { return kit::monoFont(18, 500); }

// The mark button: green with the filled person when verified, neutral otherwise.
class VerifyButton : public kit::PressScale {
public:
    VerifyButton(bool verified, Action tap, QWidget* parent) : PressScale(parent), verified_(verified) {
        setScaleFactor(kit::style::kSmallPress);
        setObjectName("verifyButton");
        setTap(std::move(tap));
        setLabel(text());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(50);
    }
    QString text() const {
        return q(verified_ ? l10n().keyVerificationVerified() : l10n().keyVerificationMarkAsVerified());
    }

protected:
    void paintContent(QPainter& p) override {
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QColor green = VeskColors::green();
        p.setPen(QPen(verified_ ? green : VeskColors::line2(), 1));
        p.setBrush(verified_ ? VeskColors::greenSoft() : VeskColors::surface2());
        p.drawRoundedRect(box, 13, 13);
        const QColor ink = verified_ ? VeskColors::greenText() : VeskColors::text();
        const QFont f = kit::sansFont(14, 600);
        const double w = kit::textWidth(text(), f) + 26;
        const double x = (width() - w) / 2;
        kit::paintStrokeIcon(p, QRectF(x, (height() - 18) / 2, 18, 18),
                             QStringList{"M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z", "M4 20a8 8 0 0 1 16 0"},
                             verified_ ? green : VeskColors::text2(), kit::style::kIconStroke);
        kit::drawText(p, QRectF(x + 26, 0, w, height()), text(), f, ink, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    bool verified_;
};

}  // namespace

// --- card --------------------------------------------------------------------

SafetyNumberCard::SafetyNumberCard(std::vector<std::string> groups, bool verified, QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)), verified_(verified), mark_(verified ? 1 : 0) {
    setObjectName("safetyNumberCard");
    std::string all;
    for (const auto& g : groups_) all += (all.empty() ? "" : " ") + g;
    setAccessibleName(QString::fromStdString(all));
    mark_.onChange([this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

double SafetyNumberCard::groupT(int i, int count, double t, bool reversing) {
    if (reversing || motion::motionStill()) return t;
    return motion::easeOut(std::clamp((t - i * 0.55 / count) / 0.45, 0.0, 1.0));
}

void SafetyNumberCard::setVerified(bool verified, bool animate) {
    if (verified == verified_ && !mark_.running()) return;
    verified_ = verified;
    if (!animate || motion::motionStill())
        mark_.jumpTo(verified ? 1 : 0);
    else if (verified)
        mark_.run(0, 1, Millis{700}, motion::linear);
    else
        mark_.run(mark_.value(), 0, Millis{220}, motion::linear);
}

int SafetyNumberCard::heightForWidth(int w) const {
    const double gw = kit::textWidth("00000", groupFont());
    const int perLine = std::max(1, int((w - 40 + 18) / (gw + 18)));
    const int lines = int((groups_.size() + perLine - 1) / perLine);
    return int(40 + lines * QFontMetricsF(groupFont()).height() + (lines - 1) * 14);
}

void SafetyNumberCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double t = mark_.value();
    const QColor green = VeskColors::green();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit::mix(VeskColors::line(), kit::withOpacity(green, 0.55), t), 0.5 + t / 2));
    p.setBrush(kit::mix(VeskColors::surface2(), VeskColors::greenSoft(), t / 2));
    p.drawRoundedRect(box, 16, 16);
    const QFont f = groupFont();
    const double gw = kit::textWidth("00000", f), lh = QFontMetricsF(f).height();
    const int n = int(groups_.size());
    const int perLine = std::max(1, int((width() - 40 + 18) / (gw + 18)));
    for (int i = 0; i < n; ++i) {
        const int line = i / perLine, inLine = std::min(perLine, n - line * perLine);
        const double lineW = inLine * gw + (inLine - 1) * 18;
        const double x = (width() - lineW) / 2 + (i % perLine) * (gw + 18);
        const double y = 20 + line * (lh + 14);
        const QColor c = kit::mix(VeskColors::text(), green, groupT(i, n, t, mark_.reversing()));
        kit::drawText(p, QRectF(x, y, gw + 2, lh), QString::fromStdString(groups_[std::size_t(i)]), f, c,
                      Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// --- page --------------------------------------------------------------------

KeyVerificationScreen::Source KeyVerificationScreen::sessionSource() {
    Source s;
    s.heldKey = [](std::string peer) -> QCoro::Task<std::optional<std::string>> {
        co_return co_await currentSession()->heldKey(peer);
    };
    s.isVerified = [](std::string peer) -> QCoro::Task<bool> { co_return co_await currentSession()->isVerified(peer); };
    s.setVerified = [](std::string peer, bool on, std::string key) -> QCoro::Task<bool> {
        co_return co_await currentSession()->setVerified(peer, on, std::move(key));
    };
    return s;
}

KeyVerificationScreen::KeyVerificationScreen(Args args, Source source, AppState* state, std::function<void()> close,
                                             QWidget* parent)
    : IdentityPage(std::move(close), parent),
      args_(std::move(args)),
      source_(std::move(source)),
      key_(asciiLowerTrimmed(args_.peerKey)),
      verified_(args_.verified) {
    setObjectName("keyVerification");
    list_ = frame(q(l10n().keyVerificationSafetyNumber()), QMargins(24, 8, 24, 24));
    if (state) connect(state, &AppState::changed, this, [this] { runDetached(read()); });
    rebuild();
    runDetached(read());
}

KeyVerificationScreen::~KeyVerificationScreen() { *alive_ = false; }

std::string KeyVerificationScreen::shownNumber() const {
    return loaded_ && !key_.empty() ? veskSafetyNumber(args_.ownKey, key_) : std::string();
}

QCoro::Task<void> KeyVerificationScreen::read() {
    const int generation = ++readGeneration_;
    auto alive = alive_;
    std::optional<std::string> held = co_await source_.heldKey(args_.peer);
    if (!*alive || generation != readGeneration_) co_return;
    const bool verified = co_await source_.isVerified(args_.peer);
    if (!*alive || generation != readGeneration_) co_return;
    const std::string key = asciiLowerTrimmed(held.value_or(std::string()));
    if (loaded_ && key == key_ && verified == verified_) co_return;
    if (loaded_ && key != key_) {
        newNumber_ = true;
        animateMark_ = false;
    }
    const bool keyMoved = key != key_ || !loaded_;
    loaded_ = true;
    key_ = key;
    verified_ = verified;
    if (keyMoved || !card_)
        rebuild();
    else {
        card_->setVerified(verified_, animateMark_);
        rebuild();
    }
}

QCoro::Task<void> KeyVerificationScreen::toggle() {
    if (!loaded_) co_return;
    const bool want = !verified_;
    auto alive = alive_;
    const bool ok = co_await source_.setVerified(args_.peer, want, key_);
    if (!*alive) co_return;
    if (!ok) {
        co_await read();
        if (*alive) showVeskToast(this, q(l10n().keyVerificationKeyMoved()));
        co_return;
    }
    if (source_.refreshContacts) co_await source_.refreshContacts();
    if (!*alive) co_return;
    if (want) kit::haptic(kit::Haptic::mediumImpact);
    animateMark_ = true;
    verified_ = want;
    rebuild();
}

void KeyVerificationScreen::rebuild() {
    QVBoxLayout* body = list_;
    QWidget* content = this->body();
    const bool hadFocus = content->isAncestorOf(focusWidget());
    const bool wasVerified = card_ ? card_->markT() > 0.5 : args_.verified;
    const std::string cardKey = card_ ? card_->property("key").toString().toStdString() : std::string();
    clearLayout(body);
    card_ = nullptr;
    body->addWidget(new kit::KitText(q(l10n().keyVerificationWith(args_.name)), kit::sansFont(14),
                                     ColourRole(VeskColors::text2), 2));
    body->addSpacing(12);
    if (newNumber_) {
        auto* note = new kit::KitText(q(l10n().keyVerificationNewNumber()), kit::sansFont(13),
                                      ColourRole(VeskColors::amberText), 4, 1.45);
        note->setObjectName("newNumberNote");
        body->addWidget(note);
        body->addSpacing(12);
    }
    if (!loaded_) {
        body->addSpacing(140);
    } else if (key_.empty()) {
        auto* none = new kit::KitText(q(l10n().keyVerificationNoKeyYet(args_.name)), kit::sansFont(14),
                                      ColourRole(VeskColors::text), 4, 1.5);
        none->setObjectName("noKeyYet");
        body->addWidget(none);
    } else {
        // A new key brings a new card; the same key keeps its mark's animation.
        const bool sameCard = cardKey == key_;
        card_ = new SafetyNumberCard(safetyGroups(veskSafetyNumber(args_.ownKey, key_)),
                                     sameCard ? wasVerified : verified_, content);
        card_->setProperty("key", QString::fromStdString(key_));
        card_->setVerified(verified_, animateMark_ && sameCard);
        body->addWidget(card_);
    }
    if (!(loaded_ && key_.empty())) {
        body->addSpacing(16);
        body->addWidget(new kit::KitText(q(l10n().keyVerificationCompareAll(args_.name)), kit::sansFont(13),
                                         ColourRole(VeskColors::text2), 8, 1.5));
        body->addSpacing(16);
        auto* button = new VerifyButton(
            verified_, [this] { runDetached(toggle()); }, content);
        body->addWidget(button);
        if (hadFocus) button->setFocus();
    }
    body->addStretch(1);
}

}  // namespace zenfa
