#include "screens/home/requests_screen.h"

#include <algorithm>

#include <QCoroTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/contacts/intro_budget.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "core/util/json.h"
#include "l10n/l10n.h"
#include "screens/home/card_page.h"
#include "screens/home/chat_door.h"
#include "screens/home/home_text.h"
#include "screens/root/root_pages.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/entrance.h"
#include "widgets/motion/swaps.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

std::vector<RequestsScreen*>& mounted() {
    static std::vector<RequestsScreen*> pages;
    return pages;
}

// The cards under `root` (the card has no meta-object of its own, so findChildren cannot tell it).
std::vector<RequestCard*> cardsIn(const QWidget* root) {
    std::vector<RequestCard*> cards;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<RequestCard*>(w); c && !c->property("gone").toBool()) cards.push_back(c);
    return cards;
}

bool hasText(const RowMap& row, const char* column) { return !rowIsNull(row, column); }

std::string idOf(const RowMap& row) { return rowTextOr(row, "vesk_id"); }

// Keeps the entries of `map` for ids neither read again nor gone from the rows, then adds the read.
template <typename V>
void merge(std::map<std::string, V>& map, const std::map<std::string, V>& read, const std::set<std::string>& readIds,
           const std::set<std::string>& shown) {
    for (auto it = map.begin(); it != map.end();)
        it = readIds.count(it->first) || !shown.count(it->first) ? map.erase(it) : std::next(it);
    for (const auto& [id, v] : read) map[id] = v;
}

}  // namespace

// ---- What a card shows ----

std::string requestLineOf(const RowList& messages, bool vouched) {
    if (messages.empty()) return std::string(l10n().requestsWantsToConnect());
    const RowMap& last = messages.back();
    const bool media = hasText(last, "media_path") || hasText(last, "file_path") || hasText(last, "file_name");
    if (media && !vouched) return std::string(l10n().requestReceiverMediaLater());
    const std::string text = rowTextOr(last, "plaintext");
    return text.empty() ? std::string(l10n().requestsSentAnAttachment()) : text;
}

std::optional<Introducer> introducerOf(const RowList& vouches) {
    if (vouches.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const RowMap& v : vouches) {
        auto nick = rowText(v, "nickname");
        names.push_back(nick ? *nick : rowTextOr(v, "voucher_id"));
    }
    Introducer in;
    in.text = introducedByLine(names);
    in.voucherId = rowTextOr(vouches.front(), "voucher_id");
    in.avatar = rowIntOr(vouches.front(), "avatar");
    in.verified = vouches.size() == 1 && rowIntOr(vouches.front(), "verified") == 1;
    return in;
}

std::optional<ShieldFlag> shieldFlagOf(const std::optional<RowMap>& row) {
    if (!row) return std::nullopt;
    if (rowIntOr(*row, "dismissed").value_or(0) == 1) return std::nullopt;
    auto noticed = [](const ShieldFlag& f) { return !shieldNoticed(f).empty(); };
    auto textOf = [](const Json& j) -> std::optional<std::string> {
        if (j.is_string()) return j.get<std::string>();
        return std::nullopt;
    };
    try {
        const std::string headline = rowTextOr(*row, "headline");
        if (!headline.empty() && headline.front() == '{') {
            const Json j = Json::parse(headline);
            if (!j.is_object()) return std::nullopt;
            ShieldFlag f{textOf(j.value("code", Json())).value_or(""), textOf(j.value("who", Json()))};
            if (noticed(f)) return f;
            return std::nullopt;
        }
        const Json lines = Json::parse(rowTextOr(*row, "lines", "[]"));
        if (!lines.is_array()) return std::nullopt;
        for (const Json& e : lines) {
            if (!e.is_object()) continue;
            const Json code = e.value("code", Json());
            ShieldFlag f{code.is_string() ? code.get<std::string>() : code.is_null() ? "" : code.dump(),
                         textOf(e.value("who", Json()))};
            if (noticed(f)) return f;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<RequestsRead> readRequests(std::shared_ptr<const Session> session) {
    RequestsRead read;
    read.rows = co_await session->requestsInbox();
    for (const RowMap& row : read.rows) {
        const std::string id = idOf(row);
        if (auto flag = shieldFlagOf(co_await session->shownShieldFor(id))) read.shields[id] = *flag;
        const RowList vouches = co_await session->vouchesFor(id);
        const RowList messages = co_await session->messagesFor(id);
        read.lines[id] = requestLineOf(messages, !vouches.empty());
        if (auto in = introducerOf(vouches)) read.introducers[id] = *in;
    }
    co_return read;
}

RequestsHooks& requestsHooks() {
    static RequestsHooks hooks;
    return hooks;
}

QWidget* defaultRequestChat(const RowMap& row) {
    ChatPageArgs args;
    args.peerId = idOf(row);
    args.onion = rowTextOr(row, "onion");
    args.xpub = rowTextOr(row, "xpub");
    args.avatar = rowIntOr(row, "avatar");
    args.nickname = rowText(row, "nickname");
    const auto& pages = chatDoorPages();
    if (pages.chat) return pages.chat(args);
    return new NotYetPage(q(args.nickname.value_or(args.peerId)));
}

RequestChatRoute& requestChatRoute() {
    static RequestChatRoute route = defaultRequestChat;
    return route;
}

bool backToRequests(NavStack* stack) {
    if (!stack) return false;
    const auto routes = stack->routes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        Route* r = *it;
        if (!r->isActive() || !r->content()) continue;
        for (RequestsScreen* page : mounted()) {
            if (Route::enclosing(page) != r) continue;
            stack->popUntil(r);
            return true;
        }
    }
    return false;
}

// ---- The page ----

const std::vector<RequestsScreen*>& RequestsScreen::openPages() { return mounted(); }

RequestsScreen::RequestsScreen(AppState* state, QWidget* parent)
    : QWidget(parent), state_(state), rows_(idOf, [this] { redraw(); }) {
    setObjectName("requestsScreen");
    setFocusPolicy(Qt::StrongFocus);
    empty_ = new EmptyPicture({"M3 13l3-8h12l3 8v6H3z", "M3 13h5l1 2h6l1-2h5"}, q(l10n().requestsNoRequests()),
                              q(l10n().requestsMessagesFromPeopleYou()), this);
    empty_->setObjectName("noRequests");
    scroll_ = makeCardPage(this, q(l10n().homeRequests()), empty_).scroll;
    cards_ = new QWidget;
    cards_->setObjectName("requestCards");
    cardColumn_ = new QVBoxLayout(cards_);
    cardColumn_->setContentsMargins(16, 12, 16, 16);
    cardColumn_->setSpacing(10);
    scroll_->setWidget(cards_);
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(250);
    connect(&changeTimer_, &QTimer::timeout, this, [this] { load(); });
    mounted().push_back(this);
    if (state_) connect(state_, &AppState::changed, this, [this] { changed(); });
    load();
}

RequestsScreen::~RequestsScreen() {
    auto& pages = mounted();
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    changeTimer_.stop();
}

void RequestsScreen::changed() { changeTimer_.start(); }

QCoro::Task<> RequestsScreen::load() {
    if (loading_) {
        readAgain_ = true;
        co_return;
    }
    loading_ = true;
    std::weak_ptr<int> alive = alive_;
    try {
        do {
            readAgain_ = false;
            co_await readOnce();
            if (alive.expired()) co_return;
        } while (readAgain_);
    } catch (...) {
        if (!alive.expired()) loading_ = false;
        throw;
    }
    loading_ = false;
}

QCoro::Task<> RequestsScreen::readOnce() {
    std::weak_ptr<int> alive = alive_;
    const auto& hooks = requestsHooks();
    RequestsRead read;
    if (hooks.read) read = co_await hooks.read();
    else read = co_await readRequests(currentSession());
    if (alive.expired()) co_return;
    count_ = std::int64_t(read.rows.size());
    std::set<std::string> readIds;
    for (const RowMap& r : read.rows) readIds.insert(idOf(r));
    const bool quiet = hooks.locked ? hooks.locked() : (state_ && state_->locked);
    if (firstRead_) rows_.start(std::move(read.rows));
    else rows_.update(std::move(read.rows), quiet);
    std::set<std::string> shown;
    for (const RowMap& r : rows_.rows()) shown.insert(idOf(r));
    merge(lines_, read.lines, readIds, shown);
    merge(introducers_, read.introducers, readIds, shown);
    merge(shields_, read.shields, readIds, shown);
    firstRead_ = false;
    redraw();
}

void RequestsScreen::redraw() {
    if (firstRead_) return;
    const bool none = rows_.rows().empty();
    scroll_->setVisible(!none);
    empty_->setVisible(none);
    while (QLayoutItem* item = cardColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            for (RequestCard* c : cardsIn(w)) c->setProperty("gone", true);
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int position = 0;
    for (const RowMap& row : rows_.rows()) {
        const std::string id = idOf(row);
        RequestCardSpec s;
        s.position = position;
        s.peer = id;
        s.avatar = rowIntOr(row, "avatar");
        if (auto it = lines_.find(id); it != lines_.end()) s.line = it->second;
        if (auto it = introducers_.find(id); it != introducers_.end()) s.introducer = it->second.text;
        if (auto it = shields_.find(id); it != shields_.end()) s.flag = it->second;
        s.dismissShield = [this, id] { dismissShield(id); };
        s.open = [this, row] { open(row); };
        s.accept = [this, id] { accept(id); };
        s.decline = [this, id] { decline(id); };
        s.block = [this, id] { block(id); };
        auto* card = new RequestCard(std::move(s));
        const bool leaving = rows_.leaving(row);
        card->setEnabled(!leaving);
        QWidget* item = new motion::GrowIn(card, rows_.fresh(row));
        item->setObjectName(QString::fromStdString("req_" + id));
        motion::StaggerIn::apply(item, position);
        cardColumn_->addWidget(item);
        ++position;
    }
    cardColumn_->addStretch(1);
    rows_.built();
    if (focused_ >= position) focused_ = position - 1;
    update();
}

RequestCard* RequestsScreen::cardOf(const std::string& id) const {
    for (RequestCard* c : cardsIn(cards_))
        if (c->spec().peer == id) return c;
    return nullptr;
}

bool RequestsScreen::showsEmpty() const { return !firstRead_ && rows_.rows().empty(); }

QCoro::Task<> RequestsScreen::accept(std::string id) {
    if (busy_.count(id)) co_return;
    busy_.insert(id);
    std::weak_ptr<int> alive = alive_;
    QPointer<RequestsScreen> self = this;
    std::optional<RowMap> row;
    for (const RowMap& r : rows_.rows())
        if (idOf(r) == id) {
            row = r;
            break;
        }
    const auto hooks = requestsHooks();
    try {
        if (hooks.accept) co_await hooks.accept(id);
        else co_await currentSession()->acceptRequest(id);
        if (hooks.afterAccept) co_await hooks.afterAccept(id);
        if (!alive.expired()) showVeskToast(this, q(l10n().requestsAccepted()));
        if (!alive.expired()) co_await load();
    } catch (...) {
        if (!alive.expired()) busy_.erase(id);
        throw;
    }
    if (alive.expired()) co_return;
    busy_.erase(id);
    const bool locked = hooks.locked ? hooks.locked() : (state_ && state_->locked);
    Route* own = Route::enclosing(this);
    if (!row || locked || !own || !own->isCurrent()) co_return;
    if (count_ != 0) {
        co_await open(*row);
        co_return;
    }
    NavStack* stack = own->stack();
    auto route = std::make_shared<Route>(Route::Kind::page, requestChatRoute()(*row));
    stack->pushAndRemoveUntil(std::move(route), [own](Route* r) { return r != own; });
}

QCoro::Task<> RequestsScreen::decline(std::string id) {
    if (busy_.count(id)) co_return;
    busy_.insert(id);
    std::weak_ptr<int> alive = alive_;
    const auto hooks = requestsHooks();
    try {
        if (hooks.decline) co_await hooks.decline(id);
        else co_await currentSession()->declineRequest(id);
        if (hooks.refreshContacts) co_await hooks.refreshContacts();
        if (!alive.expired()) co_await load();
    } catch (...) {
        if (!alive.expired()) busy_.erase(id);
        throw;
    }
    if (!alive.expired()) busy_.erase(id);
}

void RequestsScreen::block(const std::string& id) {
    kit::ConfirmSheet sheet;
    sheet.title = q(l10n().requestsBlock(id));
    sheet.line = q(l10n().requestsNothingMoreFromThem());
    sheet.yes = q(l10n().chatBlock());
    sheet.keep = q(l10n().commonCancel());
    sheet.rose = true;
    std::weak_ptr<int> alive = alive_;
    kit::showConfirmSheet(this, sheet, [this, alive, id](bool yes) -> void {
        if (!yes || alive.expired() || busy_.count(id)) return;
        busy_.insert(id);
        [](RequestsScreen* self, std::weak_ptr<int> alive, std::string id) -> QCoro::Task<> {
            const auto hooks = requestsHooks();
            try {
                if (hooks.decline) co_await hooks.decline(id);
                else co_await currentSession()->declineRequest(id);
                if (hooks.block) co_await hooks.block(id);
                if (hooks.clearUnread) co_await hooks.clearUnread(id);
                else co_await currentSession()->clearUnread(id);
                if (hooks.refreshContacts) co_await hooks.refreshContacts();
                if (!alive.expired()) co_await self->load();
            } catch (...) {
                if (!alive.expired()) self->busy_.erase(id);
                throw;
            }
            if (!alive.expired()) self->busy_.erase(id);
        }(this, alive, id);
    });
}

QCoro::Task<> RequestsScreen::open(RowMap row) {
    Route* own = Route::enclosing(this);
    if (!own || !own->stack()) co_return;
    std::weak_ptr<int> alive = alive_;
    QPointer<QWidget> page = requestChatRoute()(row);
    own->stack()->push(std::make_shared<Route>(Route::Kind::page, page));
    // Back from the conversation: the page's route is gone.
    while (page && Route::enclosing(page) && Route::enclosing(page)->isActive()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (alive.expired()) co_return;
    }
    if (alive.expired()) co_return;
    if (requestsHooks().refreshContacts) co_await requestsHooks().refreshContacts();
    if (!alive.expired()) co_await load();
}

QCoro::Task<> RequestsScreen::dismissShield(std::string id) {
    std::weak_ptr<int> alive = alive_;
    if (requestsHooks().dismissShield) co_await requestsHooks().dismissShield(id);
    else co_await currentSession()->dismissShield(id);
    if (alive.expired()) co_return;
    shields_.erase(id);
    redraw();
}

void RequestsScreen::focusCard(int delta) {
    std::vector<RequestCard*> live;
    for (RequestCard* c : cardsIn(cards_))
        if (c->isEnabled()) live.push_back(c);
    std::sort(live.begin(), live.end(), [](RequestCard* a, RequestCard* b) { return a->spec().position < b->spec().position; });
    if (live.empty()) return;
    focused_ = std::clamp(focused_ + delta, 0, int(live.size()) - 1);
    focusedCard_ = live[std::size_t(focused_)];
    focusedCard_->setFocus();
    scroll_->ensureWidgetVisible(live[std::size_t(focused_)]);
}

void RequestsScreen::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down: focusCard(1); return;
    case Qt::Key_Up: focusCard(-1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusedCard_ && focusedCard_->isEnabled() && !focusedCard_->property("gone").toBool() &&
            focusedCard_->spec().open)
            focusedCard_->spec().open();
        return;
    case Qt::Key_Escape:
        if (Route* own = Route::enclosing(this); own && own->stack()) own->stack()->pop();
        return;
    default: QWidget::keyPressEvent(e);
    }
}

void RequestsScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa::home
