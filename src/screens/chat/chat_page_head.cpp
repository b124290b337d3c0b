// The head's face and title block: the peer's face, the name with the
// verified shield, the peer id under a nickname, and the line that tells how
// messages travel (over Tor in the private mode, else direct) with the mark
// of a chat whose screenshots are blocked.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/chat/chat_page.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {
QString hq(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
bool privateMode(const ChatState& s) { return s.hooks().sendMode() == "private"; }
}  // namespace

void ChatPage::makeHeadTitle(QHBoxLayout* row) {
    const ChatOpen& o = state_->open();
    auto* face = new kit::ZenfaAvatar(hq(o.avatarId.empty() ? o.peerId : o.avatarId), state_->hooks().desktop ? 38 : 34,
                                      o.avatar ? std::optional<long long>(*o.avatar) : std::nullopt, true, head_);
    face->setAccessibleName(hq(l10n().chatViewContact()));
    row->addWidget(face);
    row->addSpacing(8);

    auto* title = new QWidget(head_);
    auto* column = new QVBoxLayout(title);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    name_ = new QLabel(title);
    name_->setFont(VeskType::sans({.size = 15, .weight = 600}).font());
    const bool named = o.nickname && !o.nickname->empty();
    name_->setText(hq(named ? *o.nickname : o.peerId));
    nameRow->addWidget(name_);
    verifiedMark_ = new kit::StrokeIcon(kit::icons::shieldCheck(), 14, ColourRole(VeskColors::amber), 2, false, title);
    verifiedMark_->hide();
    nameRow->addWidget(verifiedMark_);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    if (named) {
        idLine_ = new kit::KitText(hq(o.peerId), kit::monoFont(9.5), ColourRole(VeskColors::text3), 1, 0,
                                   Qt::AlignLeft, title);
        column->addWidget(idLine_);
    }
    auto* routeRow = new QHBoxLayout;
    routeRow->setSpacing(4);
    routeMark_ = new kit::StrokeIcon(kit::icons::lock(), 11, ColourRole(VeskColors::violet), 2, false, title);
    routeRow->addWidget(routeMark_);
    routeLine_ = new kit::KitText(routeText(), kit::monoFont(10), ColourRole(VeskColors::text), 1, 0, Qt::AlignLeft,
                                  title);
    routeRow->addWidget(routeLine_);
    shotsMark_ = new kit::StrokeIcon(kit::icons::phoneLock(), 12, ColourRole(VeskColors::text2), 1.8, false, title);
    shotsMark_->setAccessibleName(hq(l10n().chatShotsBlockedHere()));
    shotsMark_->hide();
    routeRow->addWidget(shotsMark_);
    routeRow->addStretch(1);
    column->addLayout(routeRow);
    row->addWidget(title, 1);
}

QString ChatPage::routeText() const {
    return hq(privateMode(*state_) ? l10n().chatEncryptedOverTor() : l10n().chatEncryptedDirect());
}

bool ChatPage::shotsMarkShown() const { return state_->shots().blocking(state_->hooks().desktop); }

void ChatPage::drawHead() {
    QPalette pal = name_->palette();
    pal.setColor(QPalette::WindowText, VeskColors::text());
    name_->setPalette(pal);
    verifiedMark_->setVisible(state_->verified());
    // Direct is told in green, over Tor with the violet lock.
    const bool overTor = privateMode(*state_);
    routeLine_->setText(routeText());
    routeLine_->setColor(overTor ? ColourRole(VeskColors::text) : ColourRole(VeskColors::greenText));
    routeMark_->setColor(overTor ? ColourRole(VeskColors::violet) : ColourRole(VeskColors::greenText));
    shotsMark_->setVisible(shotsMarkShown());
}

}  // namespace zenfa
