#include "screens/identity/add_contacts_page.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "screens/onboarding/onboarding_parts.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/qr_code.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/sensitive_copy.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

// The link in the accent's monospace, two lines at most; a tap copies it.
class LinkBox : public kit::PressScale {
public:
    LinkBox(std::function<void()> copy, QWidget* parent) : PressScale(parent) {
        setScaleFactor(kit::style::kCardPress);
        setTap(std::move(copy));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(56);
    }
    void setLink(const std::string& link) {
        link_ = QString::fromStdString(link);
        setLabel(link_.isEmpty() ? q(l10n().myZenfaYourLinkAppearsOnce()) : link_);
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(VeskColors::line(), 0.5));
        p.setBrush(VeskColors::surface2());
        p.drawRoundedRect(box, 12, 12);
        const bool absent = link_.isEmpty();
        kit::drawText(p, box.adjusted(14, 10, -14, -10), absent ? q(l10n().myZenfaYourLinkAppearsOnce()) : link_,
                      absent ? kit::sansFont(13) : kit::monoFont(9.5, 500), absent ? VeskColors::text2() : VeskColors::amberText(),
                      Qt::AlignLeft | Qt::AlignVCenter, 2, 1.4);
    }

private:
    QString link_;
};

MyZenfaScreen::MyZenfaScreen(Sources sources, std::function<void()> close, QWidget* parent)
    : IdentityPage(std::move(close), parent), sources_(std::move(sources)) {
    setObjectName("addContactsPage");
    QVBoxLayout* body = frame(q(l10n().myZenfaAddSomeone()), QMargins(24, 8, 24, 24));
    QWidget* inner = this->body();
    backButton()->setObjectName("addContactsBack");
    const std::string id = sources_.id ? sources_.id() : std::string();
    const std::optional<long long> face = sources_.avatar ? sources_.avatar() : std::nullopt;
    auto* avatar = new kit::ZenfaAvatar(QString::fromStdString(id.empty() ? "zenfa" : id), 96, face, false, inner);
    body->addWidget(avatar, 0, Qt::AlignHCenter);
    body->addSpacing(12);
    body->addWidget(new kit::KitText(id.empty() ? "..." : QString::fromStdString(id), kit::monoFont(22, 600),
                                     ColourRole(VeskColors::amber), 2, 0, Qt::AlignHCenter));
    if (auto handle = sources_.handle ? sources_.handle() : std::nullopt) {
        body->addSpacing(4);
        body->addWidget(new kit::KitText(QString::fromUtf8("\u2066@%1\u2069").arg(QString::fromStdString(*handle)),
                                         kit::monoFont(14, 500), ColourRole(VeskColors::text2), 1, 0,
                                         Qt::AlignHCenter));
    }
    body->addSpacing(8);
    body->addWidget(new kit::KitText(q(l10n().myZenfaZenfaDoesnTScan()), kit::serifFont(15, 400, true),
                                     ColourRole(VeskColors::text2), 3, 0, Qt::AlignHCenter));
    body->addSpacing(24);

    body->addWidget(new kit::KitText(q(l10n().myZenfaTheyReHereWith()), kit::sansFont(15, 600),
                                     ColourRole(VeskColors::text), 2));
    body->addSpacing(4);
    body->addWidget(new kit::KitText(q(DeskWords(l10n()).myZenfaPointYourPhonesAtShown()), kit::sansFont(13),
                                     ColourRole(VeskColors::text2), 4, 1.45));
    body->addSpacing(14);
    qr_ = new kit::QrCode({}, 264, inner);
    qr_->setObjectName("inviteQr");
    qr_->setAccessibleName(q(l10n().myZenfaTheyReHereWith()));
    body->addWidget(qr_, 0, Qt::AlignHCenter);
    body->addSpacing(28);

    body->addWidget(new kit::KitText(q(l10n().myZenfaTheyReSomewhereElse()), kit::sansFont(15, 600),
                                     ColourRole(VeskColors::text), 2));
    body->addSpacing(4);
    body->addWidget(new kit::KitText(q(l10n().myZenfaSendThemALink()), kit::sansFont(13),
                                     ColourRole(VeskColors::text2), 4, 1.45));
    body->addSpacing(12);
    box_ = new LinkBox([this] { copyLink(); }, inner);
    box_->setObjectName("inviteLinkBox");
    body->addWidget(box_);
    body->addSpacing(8);
    body->addWidget(new kit::KitText(q(l10n().myZenfaTheLinkCarriesYour()), kit::sansFont(12),
                                     ColourRole(VeskColors::text3), 6, 1.45));
    body->addSpacing(14);
    copy_ = new kit::VeskPrimaryButton(q(l10n().settingsCopyLinkHint()), {}, inner);
    copy_->setObjectName("inviteCopy");
    body->addWidget(copy_);
    body->addStretch(1);
    refresh();
}

void MyZenfaScreen::refresh() {
    link_ = sources_.link ? sources_.link() : std::string();
    qr_->setText(link_);
    box_->setLink(link_);
    copy_->setAction(link_.empty() ? kit::PressScale::Action{} : kit::PressScale::Action([this] { copyLink(); }));
}

void MyZenfaScreen::copyLink() {
    if (link_.empty()) return;
    kit::haptic(kit::Haptic::mediumImpact);
    copySensitive(QString::fromStdString(link_));
    ++copies_;
    showVeskToast(this, q(l10n().myZenfaInviteCopiedClearsIn()));
}

}  // namespace zenfa
