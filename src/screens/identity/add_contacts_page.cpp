#include "screens/identity/add_contacts_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/contacts/app_state_profile.h"
#include "app/contacts/handle_registry.h"
#include "app/contacts/invite_share.h"
#include "app/lock/within.h"
#include "app/state/app_state_links.h"
#include "l10n/desk_words.h"
#include "l10n/desktop_flag.h"
#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/qr_code.h"
#include "widgets/kit/qr_wipe.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/entrance.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/swaps.h"
#include "widgets/theme/sensitive_copy.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QStringList kQrWay{"M4 4h6v6H4z", "M14 4h6v6h-6z", "M4 14h6v6H4z", "M14 14h2v2h-2z", "M18 18h2v2h-2z",
                         "M14 18h2", "M18 14h2"};
const QStringList kSendWay{"M22 2L11 13", "M22 2l-7 20-4-9-9-4 20-7z"};
const QStringList kAtWay{"M12 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8z", "M16 8v5a3 3 0 0 0 6 0v-1a10 10 0 1 0-4 8"};
const QStringList kKeypad{"M5 4h14v16H5z", "M9 8h1", "M14 8h1", "M9 12h1", "M14 12h1", "M9 16h6"};

constexpr int kColumn = 560;

// Text in the kit's own text view.
kit::KitText* text(const QString& t, QFont font, ColourRole colour, int lines = 6, double lineHeight = 1.45,
                   Qt::Alignment align = Qt::AlignLeft) {
    return new kit::KitText(t, std::move(font), colour, lines, lineHeight, align);
}

}  // namespace

// The link in the accent's monospace, two lines at most, and the copied mark
// at its end; a tap copies it.
class LinkBox : public kit::PressScale {
public:
    LinkBox(std::function<void()> copy, QWidget* parent) : PressScale(parent) {
        setScaleFactor(kit::style::kCardPress);
        setTap(std::move(copy));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(56);
        mark_ = new kit::CopiedMark(16, ColourRole(VeskColors::text3), {}, this);
        mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark_->setObjectName("inviteLinkMark");
    }
    void setLink(const std::string& link) {
        link_ = QString::fromStdString(link);
        setLabel(link_.isEmpty() ? q(l10n().myZenfaYourLinkAppearsOnce()) : link_);
        mark_->setVisible(!link_.isEmpty());
        update();
    }
    kit::CopiedMark* mark() const { return mark_; }

protected:
    void resizeEvent(QResizeEvent*) override { mark_->setGeometry(width() - 14 - 22, (height() - 22) / 2, 22, 22); }
    void paintContent(QPainter& p) override {
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(VeskColors::line(), 0.5));
        p.setBrush(VeskColors::surface2());
        p.drawRoundedRect(box, 12, 12);
        const bool absent = link_.isEmpty();
        kit::drawText(p, box.adjusted(14, 10, absent ? -14 : -44, -10),
                      absent ? q(l10n().myZenfaYourLinkAppearsOnce()) : link_,
                      absent ? kit::sansFont(13) : kit::monoFont(9.5, 500),
                      absent ? VeskColors::text2() : VeskColors::amberText(), Qt::AlignLeft | Qt::AlignVCenter, 2, 1.4);
    }

private:
    QString link_;
    kit::CopiedMark* mark_;
};

// The head of a way card: the icon, the title over the subtitle, and the
// chevron that turns half a turn while the card is open.
class WayHead : public kit::PressScale {
public:
    WayHead(QStringList icon, QString title, QString subtitle, Action tap, QWidget* parent)
        : PressScale(parent), icon_(std::move(icon)), title_(std::move(title)), subtitle_(std::move(subtitle)) {
        setScaleFactor(kit::style::kCardPress);
        setRingRadius(16);
        setLabel(title_ + ", " + subtitle_);
        setTap(std::move(tap));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        turn_.onChange([this] { update(); });
    }
    void setOpen(bool open) {
        setSelected(open);
        turn_.animateTo(open ? 1 : 0, motion::stillOr(Millis{220}), motion::easeOutBack);
    }
    double turn() const { return turn_.value(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const double textW = std::max(40.0, w - kPad * 2 - 22 - 14 - 20 - 10);
        return int(std::ceil(kPad * 2 + kit::textHeight(title_, kit::serifFont(19, 400, true), textW, 2, 1.2) + 3 +
                             kit::textHeight(subtitle_, kit::sansFont(13), textW, 4, 1.45)));
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintContent(QPainter& p) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double w = width();
        const double iconX = rtl ? w - kPad - 22 : kPad;
        kit::paintStrokeIcon(p, QRectF(iconX, kPad, 22, 22), icon_, VeskColors::amber(), 1.6);
        const double chevronX = rtl ? kPad : w - kPad - 20;
        p.save();
        const QPointF c(chevronX + 10, kPad + 11);
        p.translate(c);
        p.rotate(180 * turn());
        p.translate(-c);
        kit::paintStrokeIcon(p, QRectF(chevronX, kPad + 1, 20, 20), kit::icons::chevronDown(), VeskColors::text2(), 1.6);
        p.restore();
        const double textStart = rtl ? chevronX + 20 + 10 : iconX + 22 + 14;
        const double textEnd = rtl ? iconX - 14 : chevronX - 10;
        const double textW = std::max(40.0, textEnd - textStart);
        const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
        const QFont titleFont = kit::serifFont(19, 400, true);
        const double titleH = kit::textHeight(title_, titleFont, textW, 2, 1.2);
        kit::drawText(p, QRectF(textStart, kPad - 2, textW, titleH), title_, titleFont, VeskColors::text(),
                      side | Qt::AlignTop, 2, 1.2);
        kit::drawText(p, QRectF(textStart, kPad - 2 + titleH + 3, textW, height()), subtitle_, kit::sansFont(13),
                      VeskColors::text2(), side | Qt::AlignTop, 4, 1.45);
    }

private:
    static constexpr double kPad = 16;
    QStringList icon_;
    QString title_, subtitle_;
    motion::Motion turn_{0.0};
};

// A card that unfolds: a rounded box whose border is the accent while open.
class MyZenfaWayCard : public QWidget {
public:
    MyZenfaWayCard(QStringList icon, const QString& title, const QString& subtitle, QWidget* body,
                   std::function<void()> tap, QWidget* parent)
        : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        head_ = new WayHead(std::move(icon), title, subtitle, std::move(tap), this);
        column->addWidget(head_);
        auto* inner = new QWidget;
        auto* pad = new QVBoxLayout(inner);
        pad->setContentsMargins(16, 0, 16, 16);
        pad->setSpacing(0);
        pad->addWidget(body);
        unfold_ = new motion::Unfold(inner, false, this);
        // The card takes the column's width, whatever its folded content would like.
        unfold_->setSizePolicy(QSizePolicy::Ignored, unfold_->sizePolicy().verticalPolicy());
        column->addWidget(unfold_);
        open_.onChange([this] { update(); });
    }
    void setOpen(bool open) {
        if (open == shownOpen_) return;
        shownOpen_ = open;
        head_->setOpen(open);
        unfold_->setOpen(open);
        open_.animateTo(open ? 1 : 0, motion::stillOr(Millis{220}), motion::easeOutCubic);
    }
    bool isOpen() const { return shownOpen_; }
    WayHead* head() const { return head_; }
    motion::Unfold* unfold() const { return unfold_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const double t = std::clamp(open_.value(), 0.0, 1.0);
        const double pen = 0.5 + 0.3 * t;
        p.setPen(QPen(kit::mix(VeskColors::line(), kit::withOpacity(VeskColors::amber(), 0.5), t), pen));
        p.setBrush(VeskColors::surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 16, 16);
    }

private:
    WayHead* head_;
    motion::Unfold* unfold_;
    motion::Motion open_{0.0};
    bool shownOpen_ = false;
};

namespace {

// The row that leads to the public handle: the handle and its copy button,
// or the offer of one.
class HandleRow : public kit::PressScale {
public:
    HandleRow(std::optional<std::string> handle, Action open, QWidget* parent)
        : PressScale(parent), handle_(std::move(handle)) {
        setObjectName("myHandleRow");
        setScaleFactor(kit::style::kCardPress);
        setRingRadius(16);
        setTap(std::move(open));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(74);
        setLabel(handle_ ? "@" + QString::fromStdString(*handle_) : q(l10n().myZenfaAPublicHandle()));
    }

protected:
    void paintContent(QPainter& p) override {
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(VeskColors::line(), 0.5));
        p.setBrush(VeskColors::surface());
        p.drawRoundedRect(box, 16, 16);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF inner = box.adjusted(16, 12, handle_ ? -56 : -44, -12);
        const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
        if (handle_) {
            kit::drawText(p, QRectF(inner.left(), inner.top(), inner.width(), 24),
                          QString::fromUtf8("\u2066@%1\u2069").arg(QString::fromStdString(*handle_)),
                          kit::monoFont(16, 500), VeskColors::amberText(), side | Qt::AlignVCenter, 1);
            kit::drawText(p, QRectF(inner.left(), inner.top() + 26, inner.width(), 24), q(l10n().myZenfaPutItInA()),
                          kit::sansFont(12.5), VeskColors::text2(), side | Qt::AlignTop, 2, 1.35);
        } else {
            kit::drawText(p, QRectF(inner.left(), inner.top(), inner.width(), 24), q(l10n().myZenfaAPublicHandle()),
                          kit::serifFont(19, 400, true), VeskColors::text(), side | Qt::AlignVCenter, 1);
            kit::drawText(p, QRectF(inner.left(), inner.top() + 26, inner.width(), 24),
                          q(l10n().myZenfaANamePeopleCan()), kit::sansFont(12.5), VeskColors::text2(),
                          side | Qt::AlignTop, 2, 1.35);
            const double x = rtl ? box.left() + 14 : box.right() - 14 - 20;
            kit::paintStrokeIcon(p, QRectF(x, box.center().y() - 10, 20, 20),
                                 rtl ? kit::icons::chevronBack() : kit::icons::chevronForward(), VeskColors::text2(), 1.6);
        }
    }

private:
    std::optional<std::string> handle_;
};

// The small copy button of the handle row, its copied mark inside.
class CopyButton : public kit::PressScale {
public:
    CopyButton(const QString& tip, Action tap, QWidget* parent) : PressScale(parent) {
        setObjectName("myHandleCopy");
        setScaleFactor(kit::style::kSmallPress);
        setCircular(true);
        setLabel(tip);
        setHoverTip(tip);
        setTap(std::move(tap));
        setFixedSize(40, 40);
        mark_ = new kit::CopiedMark(18, ColourRole(VeskColors::text2), {}, this);
        mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark_->setGeometry(0, 0, 40, 40);
    }
    kit::CopiedMark* mark() const { return mark_; }

protected:
    void paintContent(QPainter&) override {}

private:
    kit::CopiedMark* mark_;
};

}  // namespace

int MyZenfaScreen::insetFor(int width, bool desk) {
    if (desk && width - 44 > kColumn) return (width - kColumn) / 2;
    return 22;
}

MyZenfaScreen::MyZenfaScreen(Sources sources, std::function<void()> close, QWidget* parent)
    : IdentityPage(std::move(close), parent), sources_(std::move(sources)) {
    setObjectName("addContactsPage");
    QVBoxLayout* body = frame(q(l10n().myZenfaAddSomeone()), QMargins(22, 8, 22, 40));
    column_ = this->body();
    QWidget* inner = column_;
    backButton()->setObjectName("addContactsBack");
    const std::string id = sources_.id ? sources_.id() : std::string();
    const std::optional<long long> face = sources_.avatar ? sources_.avatar() : std::nullopt;
    auto* avatar = new kit::ZenfaAvatar(QString::fromStdString(id.empty() ? "zenfa" : id), 96, face, false, inner);
    body->addWidget(avatar, 0, Qt::AlignHCenter);
    body->addSpacing(12);
    body->addWidget(text(id.empty() ? "..." : QString::fromStdString(id), kit::monoFont(22, 600),
                         ColourRole(VeskColors::amber), 2, 0, Qt::AlignHCenter));
    if (auto handle = sources_.handle ? sources_.handle() : std::nullopt) {
        body->addSpacing(4);
        body->addWidget(text(QString::fromUtf8("\u2066@%1\u2069").arg(QString::fromStdString(*handle)),
                             kit::monoFont(14, 500), ColourRole(VeskColors::text2), 1, 0, Qt::AlignHCenter));
    }
    body->addSpacing(8);
    body->addWidget(text(q(l10n().myZenfaZenfaDoesnTScan()), kit::serifFont(15, 400, true),
                         ColourRole(VeskColors::text2), 3, 0, Qt::AlignHCenter));
    body->addSpacing(22);

    here_ = new MyZenfaWayCard(kQrWay, q(l10n().myZenfaTheyReHereWith()),
                               q(DeskWords(l10n()).myZenfaPointYourPhonesAtShown()), hereBody(),
                               [this] { toggle(Way::here); }, inner);
    here_->head()->setObjectName("wayHere");
    body->addWidget(here_);
    body->addSpacing(12);
    away_ = new MyZenfaWayCard(kSendWay, q(l10n().myZenfaTheyReSomewhereElse()), q(l10n().myZenfaSendThemALink()),
                               awayBody(), [this] { toggle(Way::away); }, inner);
    away_->head()->setObjectName("wayAway");
    body->addWidget(away_);
    body->addSpacing(8);
    body->addWidget(text(q(l10n().myZenfaIfThisLinkEnds()), kit::monoFont(10, 400), ColourRole(VeskColors::text3), 6,
                         1.5));
    body->addSpacing(12);
    handle_ = new MyZenfaWayCard(kAtWay, q(l10n().myZenfaIKnowTheirHandle()), q(l10n().myZenfaTypeTheNameThey()),
                                 handleBody(), [this] { toggle(Way::handle); }, inner);
    handle_->head()->setObjectName("wayHandle");
    body->addWidget(handle_);
    body->addSpacing(16);
    body->addWidget(text(q(l10n().myZenfaAlreadyShareAFriend()), kit::sansFont(13), ColourRole(VeskColors::text2), 6));
    body->addSpacing(16);
    body->addWidget(handleRow());
    body->addStretch(1);
    // The items enter one after another, their gaps counted in the order.
    for (int i = 0; i < body->count(); ++i)
        if (QWidget* item = body->itemAt(i)->widget()) motion::StaggerIn::apply(item, i);
    refresh();
    if (sources_.watch) sources_.watch(this, [this] { refresh(); });
}

MyZenfaScreen::~MyZenfaScreen() { *alive_ = false; }

QWidget* MyZenfaScreen::hereBody() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(0);
    qr_ = new kit::QrCode({}, 264, box);
    qr_->setObjectName("inviteQr");
    qr_->setAccessibleName(q(l10n().myZenfaTheyReHereWith()));
    v->addWidget(qr_, 0, Qt::AlignHCenter);
    v->addSpacing(14);
    if (sources_.pairPanel) {
        v->addWidget(sources_.pairPanel());
        v->addSpacing(12);
    }
    v->addWidget(text(q(DeskWords(l10n()).pairCodeBothNeed06Shown()), kit::sansFont(12.5),
                      ColourRole(VeskColors::text2), 3, 1.45, Qt::AlignHCenter));
    v->addSpacing(12);
    auto* pair = new kit::ToolWideButton(q(l10n().myZenfaTheyReadYouA()), kKeypad, false,
                                         sources_.openPairCode ? kit::PressScale::Action(sources_.openPairCode)
                                                               : kit::PressScale::Action{},
                                         46, box);
    pair->setObjectName("wayPairCode");
    v->addWidget(pair);
    return box;
}

QWidget* MyZenfaScreen::awayBody() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(0);
    box_ = new LinkBox([this] { copyLink(); }, box);
    box_->setObjectName("inviteLinkBox");
    linkMark_ = box_->mark();
    v->addWidget(box_);
    v->addSpacing(8);
    v->addWidget(text(q(l10n().myZenfaTheLinkCarriesYour()), kit::sansFont(12), ColourRole(VeskColors::text3), 6));
    v->addSpacing(14);
    // The computer has no share sheet: the button copies.
    copy_ = new kit::VeskPrimaryButton(q(l10n().commonCopy()), {}, box);
    copy_->setObjectName("inviteCopy");
    v->addWidget(copy_);
    return box;
}

QWidget* MyZenfaScreen::handleBody() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(0);
    handleInput_ = new kit::HandleField(q(l10n().handleHintName()), "@", 20, 1, box);
    handleInput_->setObjectName("findHandleField");
    handleInput_->setLayoutDirection(Qt::LeftToRight);
    if (auto* line = qobject_cast<QLineEdit*>(handleInput_->editor()))
        connect(line, &QLineEdit::returnPressed, this, [this] { runDetached(findHandle()); });
    v->addWidget(handleInput_);
    v->addSpacing(8);
    v->addWidget(text(q(l10n().myZenfaTheLookupAsksFor()), kit::sansFont(12), ColourRole(VeskColors::text3), 6));
    v->addSpacing(14);
    find_ = new kit::VeskPrimaryButton(q(l10n().myZenfaFindThem()), [this] { runDetached(findHandle()); }, box);
    find_->setObjectName("findHandleButton");
    v->addWidget(find_);
    return box;
}

QWidget* MyZenfaScreen::handleRow() {
    const std::optional<std::string> handle = sources_.handle ? sources_.handle() : std::nullopt;
    auto* row = new HandleRow(handle, sources_.openHandle ? kit::PressScale::Action([this] {
                                  kit::haptic(kit::Haptic::selectionClick);
                                  sources_.openHandle();
                              })
                                                          : kit::PressScale::Action{},
                              column_);
    if (handle) {
        auto* copy = new CopyButton(q(l10n().commonCopy()), [this] { copyHandle(); }, row);
        handleMark_ = copy->mark();
        auto place = [row, copy] {
            const bool rtl = row->layoutDirection() == Qt::RightToLeft;
            copy->move(rtl ? 10 : row->width() - 10 - copy->width(), (row->height() - copy->height()) / 2);
        };
        class Follow : public QObject {
        public:
            Follow(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Resize) f_();
                return false;
            }

        private:
            std::function<void()> f_;
        };
        new Follow(row, place);
    }
    return row;
}

void MyZenfaScreen::resizeEvent(QResizeEvent* e) {
    IdentityPage::resizeEvent(e);
    const int inset = insetFor(width(), desktopFlag());
    if (column_ && column_->layout()) column_->layout()->setContentsMargins(inset, 8, inset, 40);
}

void MyZenfaScreen::toggle(Way way) {
    kit::haptic(kit::Haptic::selectionClick);
    open_ = open_ == way ? Way::none : way;
    here_->setOpen(open_ == Way::here);
    away_->setOpen(open_ == Way::away);
    handle_->setOpen(open_ == Way::handle);
}

void MyZenfaScreen::refresh() {
    std::string link = sources_.link ? sources_.link() : std::string();
    std::string qr = link.empty() || !sources_.qr ? std::string() : sources_.qr();
    if (qr.empty()) qr = link;
    if (shownOnce_ && link == link_ && qr == qrText_) return;
    shownOnce_ = true;
    link_ = std::move(link);
    qrText_ = std::move(qr);
    qr_->setText(qrText_);
    // The code is wiped in when it first has a text to show.
    if (!qrText_.empty()) kit::QrWipe::reveal(qr_);
    box_->setLink(link_);
    copy_->setAction(link_.empty() ? kit::PressScale::Action{} : kit::PressScale::Action([this] { copyLink(); }));
}

std::string MyZenfaScreen::copiedText() const {
    if (link_.empty()) return {};
    const std::string host = sources_.webHost ? sources_.webHost() : relayWebHost();
    return webInviteOf(link_, host).value_or(link_);
}

void MyZenfaScreen::copyLink() {
    if (link_.empty()) return;
    kit::haptic(kit::Haptic::mediumImpact);
    copySensitive(QString::fromStdString(copiedText()));
    ++copies_;
    linkMark_->setCount(copies_);
    showVeskToast(this, q(l10n().myZenfaInviteCopiedClearsIn()));
}

void MyZenfaScreen::copyHandle() {
    const std::optional<std::string> handle = sources_.handle ? sources_.handle() : std::nullopt;
    if (!handle) return;
    kit::haptic(kit::Haptic::selectionClick);
    copySensitive(QString::fromStdString("@" + *handle));
    ++handleCopies_;
    if (handleMark_) handleMark_->setCount(handleCopies_);
    showVeskToast(this, q(l10n().myZenfaHandleCopied()));
}

QCoro::Task<void> MyZenfaScreen::findHandle() {
    const QString typed = handleInput_->text().trimmed();
    if (typed.isEmpty() || looking_) co_return;
    const std::string at = (typed.startsWith('@') ? typed : "@" + typed).toStdString();
    const std::string host = sources_.webHost ? sources_.webHost() : relayWebHost();
    // Only a handle of the right shape leaves the page, and in lower case.
    const std::optional<std::string> handle = handleFromInput(at, host);
    if (!handle) {
        showVeskToast(this, q(l10n().myZenfaAHandleIs3()));
        co_return;
    }
    kit::haptic(kit::Haptic::selectionClick);
    if (QWidget* editor = handleInput_->editor()) editor->clearFocus();
    looking_ = true;
    find_->setLabel(q(l10n().myZenfaLooking()));
    find_->setAction({});
    auto alive = alive_;
    std::pair<std::string, bool> result{std::string(), false};
    try {
        if (sources_.findHandle) {
            result = co_await sources_.findHandle("@" + *handle);
        } else if (linkHooks().added) {
            result = co_await linkHooks().added("@" + *handle, false);
        }
    } catch (const std::exception&) {
        result = {std::string(), false};
    }
    if (!*alive) co_return;
    looking_ = false;
    find_->setLabel(q(l10n().myZenfaFindThem()));
    find_->setAction([this] { runDetached(findHandle()); });
    if (!result.first.empty()) showVeskToast(this, QString::fromStdString(result.first));
    if (result.second) {
        kit::haptic(kit::Haptic::mediumImpact);
        handleInput_->setText(QString());
        leave();
    }
}

}  // namespace zenfa
