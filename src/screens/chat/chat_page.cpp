#include "screens/chat/chat_page.h"

#include <set>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/state/app_state.h"
#include "l10n/l10n.h"
#include "screens/chat/chat_bars.h"
#include "screens/chat/key_bars.h"
#include "screens/identity/key_verification.h"
#include "screens/chat/composer.h"
#include "screens/chat/earlier_chip.h"
#include "screens/chat/link_preview.h"
#include "screens/chat/reply_strip.h"
#include "screens/chat/say_hi_card.h"
#include "app/db/rows/row_text.h"
#include "screens/chat/message_list.h"
#include "screens/chat/search_head.h"
#include "screens/home/chat_door.h"
#include "widgets/kit/banners.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/ring_button.h"
#include "widgets/kit/select_bar.h"
#include "widgets/kit/send_mic_button.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// What the status line says for a send word.
QString statusText(const std::string& word) {
    if (word == "error: tor not ready") return q(l10n().chatYouAreOfflineThis());
    return q(word);
}

}  // namespace

ChatPage::ChatPage(ChatOpen open, ChatHooks hooks, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<ChatState>(std::move(open), std::move(hooks))) {
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The head: back, the peer's name, find, the pins.
    head_ = new QWidget(this);
    head_->setFixedHeight(56);
    auto* headRow = new QHBoxLayout(head_);
    headRow->setContentsMargins(8, 0, 12, 0);
    auto* back = new kit::ChatRoundButton(kit::icons::chevronBack(), false, 36, [this] { emit backAsked(); }, head_);
    back->setLabel(QStringLiteral("Back"));
    headRow->addWidget(back);
    makeHeadTitle(headRow);
    pinCount_ = new QLabel(head_);
    pinCount_->setFont(VeskType::sans({.size = 12, .weight = 600}).font());
    pinCount_->hide();
    headRow->addWidget(pinCount_);
    pinsButton_ = new kit::ChatRoundButton(kit::icons::pin(), false, 36, [this] { openPinsSheet(); }, head_);
    pinsButton_->setLabel(q(l10n().pinsPinned()));
    pinsButton_->hide();
    headRow->addWidget(pinsButton_);
    auto* find = new kit::ChatRoundButton(kit::icons::search(), false, 36, [this] { openSearch(); }, head_);
    find->setLabel(q(l10n().groupChatSearchThisChat()));
    headRow->addWidget(find);
    menuButton_ = new kit::ChatRoundButton(kit::icons::moreDots(), false, 36, [this] { openChatMenu(); }, head_);
    menuButton_->setLabel(q(state_->isDev() ? l10n().devChatOptions() : l10n().chatContactOptions()));
    headRow->addWidget(menuButton_);
    column->addWidget(head_);

    searchHead_ = new SearchHead(this);
    searchHead_->hide();
    column->addWidget(searchHead_);
    makeSelectBar();
    column->addWidget(selectBar_);
    queryTimer_.setSingleShot(true);
    queryTimer_.setInterval(150);
    connect(&queryTimer_, &QTimer::timeout, this, [this] { state_->searchFor(searchHead_->text().toStdString()); });
    connect(searchHead_, &SearchHead::changed, this, [this](const QString&) { queryTimer_.start(); });
    connect(searchHead_, &SearchHead::previous, this, [this] { state_->stepHit(-1); });
    connect(searchHead_, &SearchHead::next, this, [this] { state_->stepHit(1); });
    connect(searchHead_, &SearchHead::closed, this, [this] { closeSearch(); });

    bannerSlot_ = new QVBoxLayout;
    bannerSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bannerSlot_);

    list_ = new MessageList(*state_, this);
    column->addWidget(list_, 1);
    makeBackdrop();

    status_ = new QLabel(this);
    status_->setFont(VeskType::sans({.size = 12}).font());
    status_->setAlignment(Qt::AlignCenter);
    status_->hide();
    column->addWidget(status_);

    replySlot_ = new QVBoxLayout;
    replySlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(replySlot_);
    devSlot_ = new QVBoxLayout;
    devSlot_->setContentsMargins(0, 0, 0, 0);
    devSlot_->setSpacing(0);
    column->addLayout(devSlot_);

    composerW_ = new Composer(this);
    composerBar_ = composerW_;
    field_ = &composerW_->field();
    sendButton_ = &composerW_->sendButton();
    attach_ = &composerW_->attachButton();
    QWidget* bar = composerW_;
    bottomSlot_ = new QVBoxLayout;
    bottomSlot_->setContentsMargins(0, 0, 0, 0);
    bottomSlot_->setSpacing(0);
    bottomSlot_->addWidget(bar);
    column->addLayout(bottomSlot_);
    bar->hide();
    setFocusProxy(field_);

    connect(field_, &kit::ComposerField::edited, this, [this](const QString& t) { state_->composerEdited(t.toStdString()); });
    connect(composerW_, &Composer::sendAsked, this, [this] { sendNow(); });
    connect(state_.get(), &ChatState::composerTaken, this, [this](const QString& t) { field_->takeText(t); });
    connect(state_.get(), &ChatState::changed, this, [this] { redraw(); });
    connect(state_.get(), &ChatState::followNewest, this, [this](bool) {
        if (!state_->landing()) list_->toNewest();
    });
    connect(state_.get(), &ChatState::leaveAsked, this, [this] { emit backAsked(); });
    connect(state_.get(), &ChatState::landAsked, this, [this](const QString& key) { list_->landOn(key.toStdString()); });
    connect(list_, &MessageList::toNewestAsked, this, [this] { state_->backToNewest(); });
    connect(list_, &MessageList::menuAsked, this, [this](MsgRef row, QPoint spot, bool) { openMessageMenu(row, spot); });
    connect(state_.get(), &ChatState::toast, this, [this](const QString& t) { showVeskToast(this, t); });
    connect(list_, &MessageList::pickAsked, this, [this](MsgRef row) { state_->pick(row); });
    connect(list_, &MessageList::linkTapped, this, [this](const QString& url) { openOutside(url); });
    connect(list_, &MessageList::retryTapped, this, [this](MsgRef row) { state_->tapRetry(std::move(row)); });
    connect(list_, &MessageList::waitTapped, this, [this](MsgRef row) { state_->tapWait(std::move(row)); });
    connect(list_, &MessageList::heartAsked, this, [this](MsgRef row) { state_->react(std::move(row), "\u2764\ufe0f"); });
    connect(list_, &MessageList::nearOldestReached, this, [this] { state_->loadOlder(); });
    connect(list_, &MessageList::nearNewestReached, this, [this] { state_->loadNewer(); });

    inbox_.setInterval(1000);
    connect(&inbox_, &QTimer::timeout, this, [this] { state_->checkInbox(); });
    retries_.setInterval(30'000);
    connect(&retries_, &QTimer::timeout, this, [this] { state_->autoRetryTick(); });

    drawExtras();
    readMarksFollow();
    placeBars();
    state_->start();
}

void ChatPage::readMarksFollow() {
    // A burn row counts as read once at least half of it (of the smaller of
    // its height and the view's) is in view.
    state_->setInView([this](const std::vector<std::string>& uids) {
        std::set<std::string> seen;
        const int viewH = list_->viewport()->height();
        const QRect view(QPoint(0, 0), list_->viewport()->size());
        for (const auto& uid : uids) {
            const QRect box = list_->boxOf(uid);
            if (box.isEmpty()) continue;
            const int shown = box.intersected(view).height();
            if (shown * 2 >= std::min(box.height(), viewH)) seen.insert(uid);
        }
        return seen;
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { state_->reads().look(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
        const bool front = st == Qt::ApplicationActive;
        if (front == state_->timers().front()) return;
        state_->timers().setFront(front);
        if (front && isVisible()) state_->cameBack();
    });
}

ChatPage::~ChatPage() {
    disconnect(state_.get(), nullptr, this, nullptr);
    state_->close();
}

void ChatPage::openSearch() {
    state_->openSearch();
    head_->hide();
    searchHead_->show();
    searchHead_->takeFocus();
}

void ChatPage::closeSearch() {
    queryTimer_.stop();
    state_->closeSearch();
    searchHead_->clear();
    searchHead_->hide();
    head_->setVisible(!state_->selecting());
    field_->setFocus();
}

void ChatPage::listenTo(AppState& app) {
    connect(&app, &AppState::changed, this, [this] { state_->onAppStateChanged(); });
}

void ChatPage::sendNow() {
    // The fetched preview leaves with the text only while it is the preview
    // of the text's first link.
    std::optional<PreviewMap> preview;
    if (preview_) preview = previewForSend(state_->composerText(), preview_->preview());
    state_->send(std::move(preview));
    field_->setFocus();
}

void ChatPage::redraw() {
    placeBars();
    placeShieldNote();
    placeDevViews();
    placeSelectBar();
    composerW_->setMicOn(!state_->mediaWaits());
    list_->rowsMoved();
    const std::string& line = state_->statusLine();
    status_->setVisible(!line.empty());
    if (!line.empty()) {
        status_->setText(statusText(line));
        QPalette pal = status_->palette();
        pal.setColor(QPalette::WindowText, VeskColors::roseText());
        status_->setPalette(pal);
    }
    const int pins = state_->pinCount();
    pinsButton_->setVisible(pins > 0);
    pinCount_->setVisible(pins > 0);
    pinCount_->setText(QString::number(pins));
    if (state_->searching()) {
        const ChatFind& f = state_->find();
        searchHead_->setCounts(f.count(), f.shown(), state_->bringing());
    }
    drawExtras();
    drawHead();
}

void ChatPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // First the picks, then the reply strip, then the find head, then the page.
        if (state_->selecting()) state_->clearPicks();
        else if (state_->replyTo()) state_->setReplyTo(nullptr);
        else if (state_->searching()) closeSearch();
        else emit backAsked();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Copy) && state_->selecting()) {
        if (state_->pickOffer().copy) copyPicked();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Find)) {
        openSearch();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChatPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    state_->timers().setShown(true);
    state_->shotsActivated();
    inbox_.start();
    retries_.start();
}

void ChatPage::hideEvent(QHideEvent* e) {
    state_->timers().setShown(false);
    state_->shotsDeactivated();
    inbox_.stop();
    retries_.stop();
    QWidget::hideEvent(e);
}

QString ChatPage::bottomBarKey() const {
    switch (shownBar_.value_or(ChatBar::wait)) {
    case ChatBar::wait: return QStringLiteral("bar_wait");
    case ChatBar::blocked: return QStringLiteral("bar_blocked");
    case ChatBar::devStop: return QStringLiteral("bar_dev_stop");
    case ChatBar::request: return QStringLiteral("bar_request");
    case ChatBar::locked: return QStringLiteral("bar_locked");
    case ChatBar::composer: return QStringLiteral("bar_composer");
    case ChatBar::held:
        return QStringLiteral("bar_held_") +
               (shownHeldLine_ ? QString::number(*shownHeldLine_) : QStringLiteral("key"));
    }
    return {};
}

void ChatPage::placeBars() {
    placeBanner();
    placeKeyViews();
    const ChatBar want = state_->bottomBar();
    if (shownBar_ == want && (want != ChatBar::held || shownHeldLine_ == state_->keyHeldLine()) &&
        (want != ChatBar::devStop || bottom_->property("line").toString() == q(state_->devStop().value_or(""))))
        return;
    shownBar_ = want;
    shownHeldLine_ = state_->keyHeldLine();
    if (bottom_ && bottom_ != composerBar_) {
        bottom_->hide();
        bottom_->deleteLater();
    }
    composerBar_->setVisible(want == ChatBar::composer);
    // The answers go to the state; the page follows its changes.
    ChatState* s = state_.get();
    switch (want) {
    case ChatBar::wait: {
        auto* blank = new QWidget(this);
        blank->setFixedHeight(0);
        bottom_ = blank;
        break;
    }
    case ChatBar::blocked:
        bottom_ = new BlockedBar([s] { s->unblockContact(); }, this);
        break;
    case ChatBar::devStop:
        bottom_ = makeDevStopBar();
        break;
    case ChatBar::request:
        bottom_ = new AcceptRequestBar(
            std::nullopt,
            [s] {
                kit::haptic(kit::Haptic::selectionClick);
                s->acceptRequestPeer();
            },
            [s] {
                kit::haptic(kit::Haptic::selectionClick);
                s->declineRequestPeer();
            },
            [s] {
                kit::haptic(kit::Haptic::selectionClick);
                s->blockRequestPeer();
            },
            this);
        break;
    case ChatBar::locked:
        // The developer chat says who reads what waits.
        bottom_ = new RequestLockBar(s->isDev() ? std::optional<QString>(q(l10n().devLockLine())) : std::nullopt,
                                     kit::icons::lock(), std::nullopt, {}, this);
        break;
    case ChatBar::composer:
        bottom_ = composerBar_;
        break;
    case ChatBar::held: {
        const bool heal = state_->keyHeldLine().has_value();
        bottom_ = new KeyHeldCard(
            q(s->peerName()), s->keyHeldLine(), [this] { openKeyVerification(); },
            [this, s, heal] {
                if (!heal) askNewKey();
                else s->keepChatting();
            },
            this);
        break;
    }
    }
    if (bottom_ != composerBar_) bottomSlot_->addWidget(bottom_);
    bottom_->show();
    if (want == ChatBar::composer && isVisible()) field_->setFocus();
}

void ChatPage::placeBanner() {
    // The scam-shield note stands in for the request card.
    const bool shows = state_->barsRead() && state_->requestWaits() && !state_->shieldShown();
    const bool compact = height() < kShortPage;
    if (banner_ && (!shows || banner_->compact() != compact)) {
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
        bannerSlot_->setContentsMargins(0, 0, 0, 0);
    }
    if (!shows || banner_) return;
    // Sends do not hold media back for a request yet: no media line.
    banner_ = new RequestBanner(compact, false, this);
    bannerSlot_->setContentsMargins(12, 8, 12, 0);
    bannerSlot_->addWidget(banner_);
    banner_->show();
}

void ChatPage::placeKeyViews() {
    // Each view over the thread is made anew only when whether it shows changes.
    auto place = [this](auto*& view, bool shows, auto make) {
        if (view && !shows) {
            view->hide();
            view->deleteLater();
            view = nullptr;
        }
        if (!shows || view) return;
        view = make();
        bannerSlot_->setContentsMargins(12, 8, 12, 0);
        bannerSlot_->addWidget(view);
        view->show();
    };
    ChatState* s = state_.get();
    place(intro_, s->barsRead() && s->introShown() && !s->requestWaits() && !s->shieldShown(),
          [&] { return new IntroBanner(s->vouches(), s->voucherVerified(), this); });
    place(ackLine_, s->barsRead() && s->ackLineShown(), [&] { return new AckLostLine([s] { s->retryAck(); }, this); });
    place(keyBanner_, s->barsRead() && s->keyBannerShown(), [&] {
        return new KeyChangedBanner(
            q(s->peerName()), [this] { openKeyVerification(); }, [s] { s->dismissKeyChanged(); }, this);
    });
    place(devKeyNotice_, s->devNewKeyShown(), [&] { return makeDevKeyNotice(); });
    const bool any = banner_ || intro_ || ackLine_ || keyBanner_ || devKeyNotice_;
    bannerSlot_->setContentsMargins(any ? QMargins(12, 8, 12, 0) : QMargins());
}

void ChatPage::askNewKey() {
    ChatState* s = state_.get();
    const std::string name = s->peerName();
    kit::ConfirmSheet sheet;
    sheet.title = q(l10n().chatAcceptNewKeyTitle());
    sheet.line = q(l10n().chatAcceptNewKeyLine(name));
    sheet.yes = q(l10n().chatAcceptNewKey());
    sheet.keep = q(l10n().commonCancel());
    sheet.rose = false;
    kit::showConfirmSheet(this, sheet, [s](bool yes) {
        if (yes) s->acceptNewKey();
    });
}

QWidget* ChatPage::openKeyVerification() {
    if (verification_) return verification_;
    ChatState* s = state_.get();
    KeyVerificationScreen::Args args{s->peerId(), s->peerName(), s->hooks().ownXPub(), s->open().xpub, s->verified()};
    // The screen's back closes it over this page; the chat then follows the key.
    auto closed = [this, s] {
        if (!verification_) return;
        verification_->hide();
        verification_->deleteLater();
        verification_ = nullptr;
        s->keyVerificationClosed();
    };
    verification_ = new KeyVerificationScreen(std::move(args), KeyVerificationScreen::sessionSource(), nullptr,
                                              std::move(closed), this);
    verification_->setGeometry(rect());
    verification_->show();
    verification_->raise();
    return verification_;
}

void ChatPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeBanner();
    placeKeyViews();
    if (verification_) verification_->setGeometry(rect());
}

void ChatPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::ink());
    if (head_->isVisible()) {
        p.fillRect(QRect(0, 0, width(), 56), VeskColors::surface());
        p.setPen(VeskColors::line());
        p.drawLine(0, 56, width(), 56);
    }
}

QWidget* makeChatPage(AppState& app, ChatOpen open, QWidget* parent) {
    ChatHooks hooks = chatHooksFor(app);
    hooks.devTap = [](bool heavy) { kit::haptic(heavy ? kit::Haptic::heavyImpact : kit::Haptic::lightImpact); };
    auto* page = new ChatPage(std::move(open), std::move(hooks), parent);
    page->listenTo(app);
    return page;
}

void useChatPages(AppState& app) {
    chatDoorPages().chat = [&app](const ChatPageArgs& a) {
        ChatOpen o;
        o.peerId = a.peerId;
        o.onion = a.onion;
        o.xpub = a.xpub;
        o.avatarId = a.peerId;
        if (a.avatar) o.avatar = static_cast<int>(*a.avatar);
        o.nickname = a.nickname;
        o.jumpToUid = a.landOn;
        o.initialText = a.words;
        return makeChatPage(app, std::move(o));
    };
    // The developer chat is the same page under its own id.
    chatDoorPages().dev = [&app](const std::string& devId, const std::optional<std::string>& landOn) {
        ChatOpen o;
        o.peerId = devId;
        o.avatarId = devId;
        o.nickname = std::string(l10n().devName());
        o.jumpToUid = landOn;
        return makeChatPage(app, std::move(o));
    };
    chatDoorPages().devWords = [&app](const std::string& devId, const std::string& words) {
        ChatOpen o;
        o.peerId = devId;
        o.avatarId = devId;
        o.nickname = std::string(l10n().devName());
        o.initialText = words;
        return makeChatPage(app, std::move(o));
    };
}

}  // namespace zenfa
