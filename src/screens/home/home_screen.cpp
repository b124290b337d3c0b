#include "screens/home/home_screen.h"
#include "screens/home/home_text.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "screens/home/archived_screen.h"
#include "screens/home/new_group_screen.h"
#include "screens/home/requests_screen.h"
#include "screens/home/saved_screen.h"
#include "screens/home/search_screen.h"
#include "screens/home/chat_door.h"
#include "screens/home/row_menus.h"
#include "screens/root/root_pages.h"
#include "screens/root/vesk_app.h"
#include "wide/wide_home.h"
#include "wide/wide_pane.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/ring_button.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

HomeInputs homeInputsOf(AppState& state) {
    HomeInputs in;
    const ChatLists& lists = state.session().lists;
    in.contacts = lists.contactPreviews;
    in.requestCount = lists.requestCount;
    in.dev = devLineOf(lists.devRow);
    // A group's last line names its sender by the nickname the user gave them.
    std::map<std::string, std::string> names;
    for (const auto& c : in.contacts)
        if (c.nickname && !c.nickname->empty()) names.emplace(c.id, *c.nickname);
    for (GroupPreview g : lists.groupPreviews) {
        if (!g.endLine) g.lastLine = groupRowLine(g.lastLine, g.lastSender, names, g.lastMine);
        in.groups.push_back(std::move(g));
    }
    in.expiredRoom = state.session().messaging.shownName;
    in.locked = state.locked;
    in.ownLine = state.myId;
    in.strip = offlineStripLook(state.outbox().queued(), state.outbox().parkedQueued(), state.route.linkView());
    in.status = statusInputsOf(state);
    in.status.linked = in.linked;
    return in;
}

// ---- The home head ----

HomeHead::HomeHead(std::function<void()> onSearch, std::function<void()> onSettings, std::function<void()> onAdd,
                   QWidget* parent)
    : QWidget(parent) {
    search_ = new kit::RingButton({.icon = kit::icons::search(), .iconSize = 20, .iconColor = VeskColors::text2,
                                   .ringColor = VeskColors::line2, .label = q(l10n().searchHint())},
                                  std::move(onSearch), this);
    search_->setObjectName("homeSearch");
    gear_ = new kit::RingButton({.icon = kit::icons::gear(), .iconSize = 19, .iconColor = VeskColors::text2,
                                 .ringColor = VeskColors::line2, .label = q(l10n().commonSettings())},
                                std::move(onSettings), this);
    gear_->setObjectName("homeSettings");
    add_ = new kit::RingButton({.icon = kit::icons::add(), .iconSize = 20, .iconColor = VeskColors::amber,
                                .ringColor = VeskColors::amber, .ringOpacity = 0.55, .label = q(l10n().homeAddAContact())},
                               std::move(onAdd), this);
    add_->setObjectName("homeAdd");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HomeHead::setOwnLine(const QString& line, bool linked) {
    own_ = line;
    add_->setVisible(!linked);  // a linked computer adds people on the phone
    resizeEvent(nullptr);
    update();
}

QString HomeHead::weekdayLine() const {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(now_ ? now_() : Clock::current().nowMs());
    return q(l10n().homeDateWeekday(weekday(now)));
}

QString HomeHead::dayLine() const {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(now_ ? now_() : Clock::current().nowMs());
    return q(dayMonthLong(now));
}

QSize HomeHead::sizeHint() const { return QSize(360, 14 + 2 * 30 + 8 + 14 + 3 + 26 + 12); }

void HomeHead::resizeEvent(QResizeEvent*) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = width() - 12;
    for (QWidget* b : {add_, gear_, search_}) {
        if (!b->isVisibleTo(this)) continue;
        x -= 48;
        b->move(rtl ? width() - x - 48 : x, 14);
    }
}

void HomeHead::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
    QWidget::changeEvent(e);
}

void HomeHead::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int align = int(Qt::AlignVCenter) | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const double left = 20;
    const double textW = std::max(40.0, width() - left - 12 - 3 * 48 - 8);
    auto at = [&](double x, double y, double w, double h) {
        return rtl ? QRectF(width() - x - w, y, w, h) : QRectF(x, y, w, h);
    };
    // The date in two serif lines, then "Your Zenfa" and the own id below the row.
    p.setFont(VeskType::serif(26).font());
    p.setPen(VeskColors::text());
    p.drawText(at(left, 14, textW, 30), align, weekdayLine());
    p.setFont(VeskType::serif(26, {.italic = true, .weight = 300}).font());
    p.setPen(VeskColors::amberText());
    p.drawText(at(left, 44, textW, 30), align, dayLine());
    const double y = 14 + 60 + 8;
    p.setFont(VeskType::mono(9.5, {.letter = 0.14}).font());
    p.setPen(VeskColors::text());
    p.drawText(at(left, y, width() - 2 * left, 14), align, q(l10n().homeYourZenfa()).toUpper());
    QFont idFont = VeskType::mono(20, {.letter = 0, .weight = 700}).font();
    const double idW = QFontMetricsF(idFont).horizontalAdvance(own_);
    const double room = width() - 2 * left;
    if (idW > room && idW > 0) idFont.setPixelSize(std::max(9, int(std::floor(20 * room / idW))));
    p.setFont(idFont);
    p.setPen(VeskColors::amberText());
    p.drawText(at(left, y + 17, room, 26), align, own_);
}

// ---- The quick tiles ----

QuickTile::QuickTile(QStringList icon, QString title, QString line, Action tap, QWidget* parent)
    : PressScale(parent), icon_(std::move(icon)), title_(std::move(title)), line_(std::move(line)) {
    setTap(std::move(tap));
    setScaleFactor(0.97);
    setLabel(title_);
    setFixedHeight(96);
}

void QuickTile::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(box, 12, 12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto at = [&](double x, double y, double w, double h) {
        return rtl ? QRectF(width() - x - w, y, w, h) : QRectF(x, y, w, h);
    };
    const QRectF square = at(12, 12, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::amberSoft());
    p.drawRoundedRect(square, 8, 8);
    kit::paintStrokeIcon(p, square.adjusted(6, 6, -6, -6), icon_, VeskColors::amber(), 1.8);
    const int align = int(Qt::AlignTop) | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    QFont titleFont = VeskType::serif(14, {.italic = true}).font();
    const double w = width() - 24;
    const double tw = QFontMetricsF(titleFont).horizontalAdvance(title_);
    if (tw > w && tw > 0) titleFont.setPixelSize(std::max(9, int(std::floor(14 * w / tw))));
    p.setFont(titleFont);
    p.setPen(VeskColors::text());
    p.drawText(at(12, 48, w, 20), align, title_);
    const QFont lineFont = VeskType::sans({.size = 10.5}).font();
    p.setFont(lineFont);
    const QString shown = QFontMetricsF(lineFont).elidedText(line_, Qt::ElideRight, w);
    p.drawText(at(12, 68, w, 16), align, shown);
}

// ---- The empty state ----

EmptyChats::EmptyChats(std::function<void()> onAdd, bool linked, QWidget* parent) : QWidget(parent) {
    QFont titleFont = VeskType::serif(24, {.italic = true, .weight = 300}).font();
    title_ = new kit::KitText(q(l10n().homeNoZenfasYet()), titleFont, VeskColors::text, 2, 0, Qt::AlignHCenter, this);
    line_ = new kit::KitText(q(linked ? l10n().linkedAddOnPhone() : l10n().homeScanTheirCodeSendDesk()),
                             VeskType::sans({.size = 13}).font(), VeskColors::text2, 4, 0, Qt::AlignHCenter, this);
    if (!linked) {
        invite_ = new kit::VeskPrimaryButton(q(l10n().homeInviteSomeone()), onAdd, this);
        invite_->setObjectName("homeInvite");
        addSomeone_ = new kit::VeskGhostButton(q(l10n().myZenfaAddSomeone()), onAdd, true, this);
        addSomeone_->setObjectName("homeAddSomeone");
    }
    rings_.onChange([this] { update(); });
    if (!motion::motionStill()) rings_.run(0, 1, Millis{2600}, motion::linear);
}

void EmptyChats::resizeEvent(QResizeEvent*) {
    const int w = width();
    int y = std::max(24, height() / 2 - 150) + 92 + 18;
    const int inner = std::min(w - 48, 320);
    const int x = (w - inner) / 2;
    const int th = title_->heightForWidth(inner);
    title_->setGeometry(x, y, inner, th);
    y += th + 8;
    const int lh = line_->heightForWidth(inner);
    line_->setGeometry(x, y, inner, lh);
    y += lh + 20;
    for (QWidget* b : {invite_, addSomeone_}) {
        if (!b) continue;
        const QSize s = b->sizeHint();
        b->setGeometry((w - std::max(s.width(), 200)) / 2, y, std::max(s.width(), 200), s.height());
        y += s.height() + 8;
    }
}

void EmptyChats::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, std::max(24, height() / 2 - 150) + 46.0);
    const double v = rings_.value();
    for (int k = 0; k < 2; ++k) {
        const double t = std::clamp(2 * v - k, 0.0, 1.0);
        if (t <= 0 || t >= 1) continue;
        const double d = 56 + 36 * motion::easeOut(t);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(VeskColors::amber(), 0.12 * (1 - t)));
        p.drawEllipse(c, d / 2, d / 2);
    }
    const double s = 0.85 + 0.15 * motion::easeOutCubic(std::clamp(v * 2600 / 300, 0.0, 1.0));
    const double r = 28 * s;
    p.setPen(QPen(VeskColors::amber(), 1));
    p.setBrush(VeskColors::amberSoft());
    p.drawEllipse(c, r, r);
    kit::paintStrokeIcon(p, QRectF(c.x() - 12 * s, c.y() - 12 * s, 24 * s, 24 * s),
                         {"M10 11a4 4 0 1 0 0-8a4 4 0 1 0 0 8", "M3 20a7 7 0 0 1 14 0", "M19 8v6", "M16 11h6"},
                         VeskColors::amber(), 1.8);
}

// ---- The chats tab ----

ChatsTab::ChatsTab(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    head_ = new HomeHead(actions_.search, actions_.settings, actions_.add, this);
    column->addWidget(head_);
    strip_ = new OfflineStrip(this);
    column->addWidget(strip_);
    status_ = new StatusColumn(actions_.status, this);
    status_->setObjectName("statusColumn");
    column->addWidget(status_);
    auto* tiles = new QWidget(this);
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(12, 8, 12, 4);
    tileRow->setSpacing(10);
    auto* notes = new QuickTile({"M5 4h10l4 4v12H5z", "M8 12h8", "M8 16h5"}, q(l10n().homeNoteToSelf()),
                                q(l10n().homeOnlyOnThisPhoneDesk()), actions_.notes, tiles);
    notes->setObjectName("notesTile");
    auto* saved = new QuickTile({"M7 4h10v16l-5-4l-5 4z"}, q(l10n().homeSaved()), q(l10n().homeKeptFromEveryChat()),
                                actions_.saved, tiles);
    saved->setObjectName("savedTile");
    tileRow->addWidget(notes, 1);
    tileRow->addWidget(saved, 1);
    column->addWidget(tiles);
    requestsHolder_ = new QWidget(this);
    auto* rl = new QVBoxLayout(requestsHolder_);
    rl->setContentsMargins(12, 4, 12, 0);
    column->addWidget(requestsHolder_);
    archivedHolder_ = new QWidget(this);
    auto* al = new QVBoxLayout(archivedHolder_);
    al->setContentsMargins(12, 4, 12, 0);
    column->addWidget(archivedHolder_);
    rest_ = new QStackedWidget(this);
    list_ = new ChatsList(actions_.list, rest_);
    list_->setObjectName("chatsList");
    // The empty view: the developer row when there is one, the groups
    // heading, then the empty state.
    emptyPage_ = new QWidget(rest_);
    auto* emptyColumn = new QVBoxLayout(emptyPage_);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(0);
    emptyDev_ = new ChatsList(actions_.list, emptyPage_);
    emptyDev_->setObjectName("emptyDev");
    emptyDev_->setHeads(false);
    emptyDev_->setFixedHeight(chatRowHeight());
    emptyDev_->hide();
    emptyColumn->addWidget(emptyDev_);
    groupsHead_ = new GroupsHead(actions_.list.newGroup, actions_.list.newRoom, emptyPage_);
    groupsHead_->setObjectName("emptyGroupsHead");
    emptyColumn->addWidget(groupsHead_);
    empty_ = new EmptyChats(actions_.add, false, emptyPage_);
    emptyColumn->addWidget(empty_, 1);
    rest_->addWidget(list_);
    rest_->addWidget(emptyPage_);
    rest_->setCurrentWidget(emptyPage_);
    column->addWidget(rest_, 1);
    requestsHolder_->hide();
    archivedHolder_->hide();
}

bool ChatsTab::showsEmpty() const { return rest_->currentWidget() == emptyPage_; }

void ChatsTab::setInputs(const HomeInputs& in) {
    head_->setOwnLine(q(in.ownLine.empty() && in.linked ? std::string(l10n().settingsLinkedToYourPhone()) : in.ownLine),
                      in.linked);
    strip_->setLook(in.strip);
    status_->setInputs(in.status);
    list_->setExpiredRoom(in.expiredRoom);
    groupsHead_->setExpiredRoom(in.expiredRoom);
    if (in.linked != linked_) {
        linked_ = in.linked;
        delete empty_;
        empty_ = new EmptyChats(actions_.add, linked_, emptyPage_);
        static_cast<QVBoxLayout*>(emptyPage_->layout())->addWidget(empty_, 1);
    }
    // The pins: requests when someone waits, archived when a chat is archived.
    if (in.requestCount != requestCount_) {
        requestCount_ = in.requestCount;
        delete requests_;
        requests_ = nullptr;
        if (in.requestCount >= 1) {
            requests_ = new kit::HomePin(kit::icons::mail(), q(l10n().homeRequests()), q(l10n().home1PersonWantsTo(in.requestCount)),
                                         true, actions_.requests, requestsHolder_);
            requests_->setObjectName("requests");
            requests_->setTrailing(new kit::CountBadge({.count = int(std::min<std::int64_t>(in.requestCount, 1000)),
                                                         .fontSize = 11.5, .minWidth = 24}));
            requestsHolder_->layout()->addWidget(requests_);
        }
        requestsHolder_->setVisible(requests_ != nullptr);
    }
    int archived = 0;
    std::vector<ContactPreview> active;
    for (const auto& c : in.contacts) {
        if (c.archived) ++archived;
        else active.push_back(c);
    }
    if (in.dev && in.dev->archived) ++archived;
    if (archived != archivedCount_ || (archived > 0 && !archived_)) {
        archivedCount_ = archived;
        delete archived_;
        archived_ = nullptr;
        if (archived >= 1) {
            archived_ = new kit::HomePin(kit::icons::archiveBox(), q(l10n().homeArchived()), q(l10n().home1Chat(archived)),
                                         false, actions_.archived, archivedHolder_);
            archived_->setObjectName("archived");
            archived_->setTrailing(new kit::StrokeIcon(kit::icons::chevronForward(), 18, VeskColors::text2, 1.8, true));
            archivedHolder_->layout()->addWidget(archived_);
        }
        archivedHolder_->setVisible(archived_ != nullptr);
    }
    std::optional<DevLine> listedDev = in.dev && !in.dev->archived ? in.dev : std::nullopt;
    const bool any = !active.empty() || !in.groups.empty();
    // A developer row alone does not make the list appear: it sits over the empty view.
    emptyDev_->setLines({}, {}, any ? std::nullopt : listedDev, in.locked);
    emptyDev_->setVisible(!any && listedDev);
    list_->setLines(std::move(active), in.groups, listedDev, in.locked);
    rest_->setCurrentWidget(any ? list_ : emptyPage_);
}

void ChatsTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

GroupsHead::GroupsHead(std::function<void()> onNewGroup, std::function<void()> onNewRoom, QWidget* parent)
    : QWidget(parent), newGroup_(std::move(onNewGroup)), newRoom_(std::move(onNewRoom)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(q(l10n().homeGroups()));
}

QSize GroupsHead::sizeHint() const { return QSize(360, groupsHeadHeight(expired_.has_value())); }

void GroupsHead::setExpiredRoom(std::optional<std::string> name) {
    if (name == expired_) return;
    expired_ = std::move(name);
    updateGeometry();
    update();
}

std::optional<HeadAction> GroupsHead::pillAt(QPointF at) const {
    for (const HeadPill& pill : groupsHeadPills(QRectF(rect()), layoutDirection() == Qt::RightToLeft))
        if (pill.rect.adjusted(-4, -6, 4, 6).contains(at)) return pill.action;
    return std::nullopt;
}

void GroupsHead::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGroupsHead(p, QRectF(rect()), layoutDirection() == Qt::RightToLeft, pressed_, expired_);
}

void GroupsHead::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton ? pillAt(e->position()) : std::nullopt;
    update();
}

void GroupsHead::mouseReleaseEvent(QMouseEvent* e) {
    const auto pressed = pressed_;
    pressed_.reset();
    update();
    if (!pressed || pillAt(e->position()) != pressed) return;
    kit::haptic(kit::Haptic::selectionClick);
    const auto& run = *pressed == HeadAction::room ? newRoom_ : newGroup_;
    if (run) run();
}

// ---- The home ----

HomePages& HomeScreen::pages() {
    static HomePages pages;
    return pages;
}

HomeScreen::HomeScreen(AppState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("home");
    std::weak_ptr<int> alive = alive_;
    ChatsTab::Actions actions;
    actions.search = [this] { openSearch(); };
    actions.settings = [this] { openSettings(); };
    actions.add = [this] { addContact(); };
    actions.notes = [this] { openPage(pageOr(pages().notes, q(l10n().homeNoteToSelf()))); };
    actions.saved = [this] {
        QWidget* page = pages().saved ? pages().saved() : nullptr;
        openPage(page ? page : new SavedScreen);
    };
    actions.requests = [this] {
        QWidget* page = pages().requests ? pages().requests() : nullptr;
        openPage(page ? page : new RequestsScreen(state_));
    };
    actions.archived = [this] {
        QWidget* page = pages().archived ? pages().archived() : nullptr;
        openPage(page ? page : new ArchivedScreen(state_));
    };
    actions.status = statusActions();
    actions.list.openChat = [this](const std::string& peer) { openChatAt(chats_, peer); };
    actions.list.openDev = [this](const std::string& dev) { openChatAt(chats_, dev); };
    actions.list.openGroup = [this](const std::string& group) { openChatAt(chats_, std::nullopt, group); };
    actions.list.menu = [this](const ChatItem& item, QPoint) { openRowMenu(chats_, item); };
    actions.list.swipes = chatSwipes;
    // On a computer linked to a phone groups and rooms are made on the phone.
    actions.list.newGroup = [this] {
        if (linked_) return showVeskToast(this, q(l10n().linkedGroupOnPhone()));
        if (pages().newGroup) return openPage(pageOr(pages().newGroup, q(l10n().newGroupNewGroup())));
        openNewGroup(chats_, [this]() -> QCoro::Task<> {
            addContact();
            co_return;
        });
    };
    actions.list.newRoom = [this] {
        if (linked_) return showVeskToast(this, q(l10n().linkedGroupOnPhone()));
        openPage(pageOr(pages().newRoom, q(l10n().homeRoom())));
    };
    actions.list.pullSearch = [this] { openSearch(); };
    body_ = new QStackedWidget;
    chats_ = new ChatsTab(std::move(actions), body_);
    body_->addWidget(chats_);
    tabPages_[kit::VeskTab::chats] = chats_;
    wide::WideHome::Spec spec;
    spec.tab = tab_;
    spec.onTab = [this](kit::VeskTab t) { pick(t); };
    spec.list = body_;
    spec.onFind = [this] { openSearch(); };
    spec.onAdd = [this] { addContact(); };
    spec.onSettings = [this] { openSettings(); };
    wide_ = new wide::WideHome(std::move(spec), this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(wide_);
    arrive_.onChange([this] {
        if (!arriving_) return;
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(arriving_->graphicsEffect())) fade->setOpacity(arriveOpacity());
        arriving_->move(int(std::lround(arriveShift())), arriving_->y());
    });
    arrive_.onDone([this] {
        if (!arriving_) return;
        arriving_->setGraphicsEffect(nullptr);
        arriving_->move(0, arriving_->y());
    });
    setCurrentDevChat([this]() -> std::optional<std::string> {
        if (!state_) return std::nullopt;
        auto dev = devLineOf(state_->session().lists.devRow);
        return dev ? std::optional<std::string>(dev->chatId) : std::nullopt;
    });
    if (state_) {
        // The rows' "Queued" mark: messages wait for a chat while the link is down.
        auto& feeds = homeFeeds();
        if (!feeds.queued && !feeds.linkUp) {
            feeds.queued = [state = state_](const std::string& chat) { return state->outbox().queuedFor(chat); };
            feeds.linkUp = [state = state_] { return state->transport().linkUp(); };
            feeds.roomFull = [state = state_](const std::string& group) {
                return state->session().messaging.roomsFull.count(group) > 0;
            };
            fedLink_ = true;
        }
        connect(state_, &AppState::changed, this, [this] { sync(); });
        sync();
    }
    chats_->list()->setFocus();
}

HomeScreen::~HomeScreen() {
    if (fedLink_) {
        homeFeeds().queued = {};
        homeFeeds().linkUp = {};
        homeFeeds().roomFull = {};
    }
}

StatusActions HomeScreen::statusActions() {
    StatusActions a;
    auto page = [this](std::function<QWidget*()> HomePages::*which, std::string_view title) {
        return [this, which, title = q(title)] { openPage(pageOr(pages().*which, title)); };
    };
    a.bridgesPage = page(&HomePages::bridges, l10n().modesDetails());
    a.transportPage = page(&HomePages::transport, l10n().homeWhatIsWrong());
    a.notificationsPage = page(&HomePages::notifications, l10n().homeHelperGoneChoose());
    a.backupPage = page(&HomePages::backup, l10n().backupBackUpZenfa());
    a.devicesPage = page(&HomePages::devices, l10n().devicesNewNotice());
    a.historyCopyPage = page(&HomePages::historyCopy, l10n().historyCopySee());
    if (!state_) return a;
    AppState* s = state_;
    a.bridgeRetry = [s] { s->bridges().bridgeRetry(); };
    a.chooseAuto = [s] { s->bridges().chooseBridge(BridgeChoice::auto_); };
    a.applyBridgeNow = [s] { s->bridges().applyBridgeNow(); };
    a.dismissAutoOffer = [s] { s->bridges().dismissAutoOffer(); };
    a.setSendMode = [s](std::string mode) { return s->transport().setSendMode(std::move(mode)); };
    a.routeMergeSeen = [s] { s->transport().routeMergeCardSeen(); };
    a.dismissRelayHint = [s] {
        // For the rest of this run only; nothing is kept.
        s->transport().relayHintOff = true;
        s->notifyListeners();
    };
    a.dismissBridgeHint = [s] { s->transport().dismissBridgeHint(); };
    return a;
}

void HomeScreen::sync() {
    if (state_) setInputs(homeInputsOf(*state_));
}

void HomeScreen::setInputs(const HomeInputs& in) {
    linked_ = in.linked;
    chats_->setInputs(in);
}

void HomeScreen::addContact() {
    if (pages().addContactSheet) return pages().addContactSheet(this);
    openPage(pageOr(pages().addContact, q(l10n().homeAddAContact())));
}

void HomeScreen::openSettings() { openPage(pageOr(pages().settings, q(l10n().commonSettings()))); }

QWidget* HomeScreen::pageOr(const std::function<QWidget*()>& make, const QString& title) {
    QWidget* page = make ? make() : nullptr;
    return page ? page : new NotYetPage(title);
}

void HomeScreen::openPage(QWidget* page, std::optional<QString> id) {
    auto route = std::make_shared<Route>(Route::Kind::page, page);
    Route* own = Route::enclosing(this);
    if (wide::livePane() == &wide_->pane() && wide_->pane().takes(own)) {
        wide_->pane().show(std::move(route), std::move(id));
        return;
    }
    NavStack* stack = own && own->stack() ? own->stack() : rootNavigator();
    if (stack) stack->push(std::move(route));
    else delete page;
}

QWidget* HomeScreen::tabPage(kit::VeskTab tab) {
    if (auto it = tabPages_.find(tab); it != tabPages_.end()) return it->second;
    TabHost host;
    host.pick = [this](kit::VeskTab t) { pick(t); };
    host.open = [this](QWidget* p) { openPage(p); };
    host.settings = [this] { openSettings(); };
    QWidget* page = pages().tab ? pages().tab(tab, host) : nullptr;
    if (!page) page = new NotYetPage(kit::tabLabel(tab));
    body_->addWidget(page);
    tabPages_[tab] = page;
    return page;
}

void HomeScreen::pick(kit::VeskTab tab) {
    if (tab == tab_) return;
    const auto shown = kit::shownTabs(linked_);
    if (std::find(shown.begin(), shown.end(), tab) == shown.end()) return;
    slide_ = int(tab) > int(tab_) ? 1 : -1;
    tab_ = tab;
    visited_.insert(tab);
    QWidget* page = tabPage(tab);
    if (arriving_ && arriving_ != page) {
        arriving_->setGraphicsEffect(nullptr);
        arriving_->move(0, arriving_->y());
    }
    body_->setCurrentWidget(page);
    // The tab comes in: it fades in and slides from 28 pixels on the side it
    // lies towards (mirrored in right-to-left text). Still motion shows it at rest.
    arriving_ = page;
    if (motion::motionStill()) {
        arrive_.jumpTo(1);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(page);
    fade->setOpacity(0);
    page->setGraphicsEffect(fade);
    arrive_.run(0, 1, Millis{300});
}

double HomeScreen::arriveOpacity() const { return motion::easeOutCubic(arrive_.value()); }

double HomeScreen::arriveShift() const {
    const double dir = layoutDirection() == Qt::RightToLeft ? -slide_ : slide_;
    return 28 * dir * (1 - motion::houseCurve(arrive_.value()));
}

void HomeScreen::showEvent(QShowEvent*) {
    // The pane takes what the home opens once the home knows its own route.
    if (Route* own = Route::enclosing(this)) wide_->setHost(own);
}

void HomeScreen::openSearch() {
    QWidget* page = pages().search ? pages().search() : nullptr;
    if (!page) page = new SearchScreen(state_);
    // From the chats tab's head the field flies out of its door.
    if (auto* search = dynamic_cast<SearchScreen*>(page); search && tab_ == kit::VeskTab::chats)
        search->flyFrom(chats_->head()->searchDoor());
    openPage(page);
}

void HomeScreen::keyPressEvent(QKeyEvent* e) {
    // Back on another tab returns to the chats tab rather than leaving the home.
    if (e->key() == Qt::Key_Escape && tab_ != kit::VeskTab::chats) {
        pick(kit::VeskTab::chats);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace zenfa::home
