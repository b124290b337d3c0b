#include "screens/home/request_card.h"
#include "screens/home/home_text.h"

#include <algorithm>

#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

constexpr int kCardPadH = 14, kCardPadV = 12;

}  // namespace

std::string shieldNoticed(const ShieldFlag& flag) {
    const std::string who = flag.who.value_or("");
    const auto& t = l10n();
    if (flag.code == "name_match") return t.scamShieldNameMatchesYourContact(who);
    if (flag.code == "other_key") return t.scamShieldGivesUsedName(who);
    if (flag.code == "fake_support") return std::string(t.scamShieldClaimsSupport());
    if (flag.code == "asks_secret") return std::string(t.scamShieldAsksForSecret());
    if (flag.code == "lookalike_link") return std::string(t.scamShieldLinksToALookalike());
    if (flag.code == "pay_rush") return std::string(t.scamShieldAsksForMoneyFast());
    if (flag.code == "profit_promise") return std::string(t.scamShieldPromisesProfit());
    return {};
}

std::string shieldLine(const ShieldFlag& flag) {
    const std::string noticed = shieldNoticed(flag);
    return noticed.empty() ? std::string() : l10n().scamShieldWarning(noticed);
}

bool titleIsId(const std::string& peer) {
    return !(peer.size() == 16 &&
             std::all_of(peer.begin(), peer.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
}

std::string requestTitle(const std::string& peer) {
    return titleIsId(peer) ? peer : std::string(l10n().requestsSomeoneNew());
}

RequestCard::RequestCard(RequestCardSpec spec, QWidget* parent) : PressScale(parent), s_(std::move(spec)) {
    setScaleFactor(0.98);
    setTap(s_.open);
    setObjectName(QString::fromStdString("request-" + s_.peer));
    const QString title = q(requestTitle(s_.peer));
    setLabel(title);
    face_ = new kit::ZenfaAvatar(QString::fromStdString(s_.peer), 44,
                                 s_.avatar ? std::optional<long long>(*s_.avatar) : std::nullopt, true, this);
    face_->setObjectName(QString::fromStdString("face-" + s_.peer));
    const QFont titleFont = titleIsId(s_.peer) ? VeskType::mono(13, {.letter = 0, .weight = 600}).font()
                                               : VeskType::sans({.size = 14, .weight = 600}).font();
    title_ = new kit::KitText(title, titleFont, VeskColors::text, 1, 0, Qt::AlignLeft, this);
    if (s_.introducer)
        intro_ = new kit::KitText(q(*s_.introducer), VeskType::sans({.size = 12, .weight = 500}).font(), VeskColors::amberText,
                                  2, 0, Qt::AlignLeft, this);
    if (s_.flag && !shieldLine(*s_.flag).empty()) {
        shield_ = new kit::KitText(q(shieldLine(*s_.flag)), VeskType::sans({.size = 12}).font(), VeskColors::roseText, 4, 0,
                                   Qt::AlignLeft, this);
        shield_->setObjectName(QString::fromStdString("shield-" + s_.peer));
    }
    line_ = new kit::KitText(q(s_.line), VeskType::sans({.size = 13}).font(), VeskColors::text2, 2, 0, Qt::AlignLeft, this);
    accept_ = new kit::CardAction(q(l10n().chatAccept()), s_.accept, ColourRole(VeskColors::amber), VeskColors::onAmber, true,
                                  false, this);
    decline_ = new kit::CardAction(q(l10n().chatDecline()), s_.decline, std::nullopt, VeskColors::text2, true, false, this);
    block_ = new kit::CardAction(q(l10n().chatBlock()), s_.block, std::nullopt, VeskColors::roseText, true, false, this);
    accept_->setObjectName("accept");
    decline_->setObjectName("decline");
    block_->setObjectName("block");
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int RequestCard::layoutAt(int w, bool place) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto put = [&](QWidget* widget, int x, int y, int width, int height) {
        if (place) widget->setGeometry(rtl ? QRect(w - x - width, y, width, height) : QRect(x, y, width, height));
    };
    const int colX = kCardPadH + 44 + 12;
    const int colW = std::max(20, w - colX - kCardPadH - 18 - 6);
    put(face_, kCardPadH, kCardPadV, 44, 44);
    int y = kCardPadV;
    auto stack = [&](QWidget* widget, int gap) {
        if (!widget) return;
        auto* text = static_cast<kit::KitText*>(widget);
        const int h = text->heightForWidth(colW);
        put(widget, colX, y, colW, h);
        y += h + gap;
    };
    stack(title_, 4);
    stack(intro_, 4);
    stack(shield_, 4);
    stack(line_, 0);
    y = std::max(y, kCardPadV + 44) + 10;
    // The answers side by side, wrapping when narrow.
    int x = colX;
    int lineH = 0;
    for (QWidget* a : {accept_, decline_, block_}) {
        const QSize s(std::max(a->sizeHint().width(), 72), std::max(a->sizeHint().height(), 34));
        if (x > colX && x + s.width() > w - kCardPadH) {
            x = colX;
            y += lineH + 8;
        }
        put(a, x, y, s.width(), s.height());
        x += s.width() + 8;
        lineH = std::max(lineH, s.height());
    }
    return y + lineH + kCardPadV;
}

int RequestCard::heightForWidth(int w) const { return const_cast<RequestCard*>(this)->layoutAt(w, false); }

void RequestCard::resizeEvent(QResizeEvent*) { layoutAt(width(), true); }

void RequestCard::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF chevron(rtl ? kCardPadH : width() - kCardPadH - 18, kCardPadV + 13, 18, 18);
    kit::paintStrokeIcon(p, chevron, kit::icons::chevronForward(), VeskColors::text3(), 1.8, rtl);
}

}  // namespace zenfa::home
