#include "screens/home/chats_list.h"
#include "screens/home/home_text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QGuiApplication>
#include <QTouchEvent>
#include <QWheelEvent>

#include "l10n/l10n.h"
#include "screens/home/chat_row_paint.h"
#include "wide/wide_pane.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/typing_mark.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/entrance.h"
#include "widgets/motion/swaps.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa::home {

HomeFeeds& homeFeeds() {
    static HomeFeeds feeds;
    return feeds;
}

bool& listEntered() {
    static bool entered = false;
    return entered;
}

namespace {

std::int64_t nowMs() {
    const auto& f = homeFeeds();
    return f.nowMs ? f.nowMs() : Clock::current().nowMs();
}

std::optional<std::string> draftOf(const ChatItem& item) {
    const auto& f = homeFeeds();
    if (!f.draftText) return std::nullopt;
    if (auto c = item.contact()) return c->blocked ? std::nullopt : f.draftText(draftKeyOfPeer(c->id));
    if (auto g = item.group()) return f.draftText(draftKeyOfGroup(g->groupId));
    return std::nullopt;
}

bool typingIn(const ChatItem& item) {
    const auto& f = homeFeeds();
    const ContactPreview* c = item.contact();
    return c && !c->blocked && f.typing && f.typing(c->id);
}

bool queuedIn(const ChatItem& item) {
    const auto& f = homeFeeds();
    if (item.group()) return false;
    if (auto c = item.contact(); c && c->blocked) return false;
    const bool up = f.linkUp ? f.linkUp() : true;
    return !up && f.queued && f.queued(item.pageId()) >= 1;
}

bool openIn(const ChatItem& item) {
    if (!wide::livePane()) return false;
    const auto& s = wide::WideState::instance();
    return s.wideNow() && s.onScreen() == q(item.pageId());
}

RowExtras extrasOf(const ChatItem& item, bool rtl) {
    RowExtras x;
    x.draft = draftOf(item);
    x.typing = typingIn(item);
    x.queued = queuedIn(item);
    x.open = openIn(item);
    x.rtl = rtl;
    x.nowMs = nowMs();
    if (auto g = item.group(); g && homeFeeds().roomFull) x.roomFull = homeFeeds().roomFull(g->groupId);
    return x;
}

}  // namespace

// ---- The model ----

int ChatListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(entries_.size())) return {};
    const ListEntry& e = entries_[std::size_t(index.row())];
    switch (role) {
    case KeyRole: return q(e.key);
    case PageIdRole: return e.item ? q(e.item->pageId()) : QVariant();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (!e.item) return e.kind == EntryKind::groupsHead ? q(l10n().homeGroups()) : q(l10n().searchChats());
        if (auto c = e.item->contact()) return q(c->nickname && !c->nickname->empty() ? *c->nickname : c->id);
        if (auto g = e.item->group()) return q(g->name);
        return q(l10n().devRowTitle());
    default: return {};
    }
}

Qt::ItemFlags ChatListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const ListEntry& e = entries_[std::size_t(index.row())];
    if (!e.item || e.leaving) return Qt::NoItemFlags;  // heads and leaving rows take no keys or taps
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ChatListModel::rowOf(const std::string& key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return int(i);
    return -1;
}

void ChatListModel::apply(std::vector<ListEntry> next) {
    if (entries_.empty() || next.empty()) {
        if (entries_.empty() && next.empty()) return;
        beginResetModel();
        entries_ = std::move(next);
        endResetModel();
        return;
    }
    std::unordered_set<std::string_view> wanted;
    wanted.reserve(next.size());
    for (const ListEntry& e : next) wanted.insert(e.key);
    // Removals, from the end so the positions before stay put.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
        if (wanted.count(entries_[std::size_t(i)].key)) continue;
        beginRemoveRows({}, i, i);
        entries_.erase(entries_.begin() + i);
        endRemoveRows();
    }
    std::vector<int> changed;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (i < entries_.size() && entries_[i].key == next[i].key) {
            if (entries_[i].look != next[i].look || entries_[i].item != next[i].item) changed.push_back(int(i));
            entries_[i] = std::move(next[i]);
            continue;
        }
        std::size_t j = i + 1;
        while (j < entries_.size() && entries_[j].key != next[i].key) ++j;
        if (j < entries_.size()) {
            beginMoveRows({}, int(j), int(j), {}, int(i));
            auto moved = std::move(entries_[j]);
            entries_.erase(entries_.begin() + std::ptrdiff_t(j));
            const bool differs = moved.look != next[i].look || moved.item != next[i].item;
            entries_.insert(entries_.begin() + std::ptrdiff_t(i), std::move(next[i]));
            endMoveRows();
            if (differs) changed.push_back(int(i));
        } else {
            beginInsertRows({}, int(i), int(i));
            entries_.insert(entries_.begin() + std::ptrdiff_t(i), std::move(next[i]));
            endInsertRows();
        }
    }
    for (int row : changed) emit dataChanged(index(row), index(row));
}

// ---- The delegate ----

int ChatRowDelegate::fullHeight(EntryKind kind, const ListEntry* entry, int width) const {
    int k = kind == EntryKind::groupsHead ? 1 : kind == EntryKind::chatsHead ? 2 : 0;
    if (kind == EntryKind::row && entry && entry->item && entry->item->group()) k = 3;
    auto [it, fresh] = heights_.try_emplace({k, width}, 0);
    if (fresh) {
        switch (k) {
        case 1: it->second = groupsHeadHeight(expiredRoom.has_value()); break;
        case 2: it->second = chatsHeadHeight(); break;
        case 3: it->second = groupRowHeight(); break;
        default: it->second = chatRowHeight(); break;
        }
    }
    return it->second;
}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const ChatListModel*>(index.model());
    const ListEntry& e = model->entry(index.row());
    const int w = option.rect.width();
    int h = fullHeight(e.kind, &e, w);
    if (shape) h = int(std::lround(h * shape(e.key).first));
    return {w, h};
}

void ChatRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const ChatListModel*>(index.model());
    const ListEntry& e = model->entry(index.row());
    ++paints[e.key];
    const bool rtl = option.direction == Qt::RightToLeft;
    const auto [factor, opacity] = shape ? shape(e.key) : std::pair<double, double>{1.0, 1.0};
    if (opacity <= 0) return;
    const auto [entered, lift] = enter ? enter(index.row()) : std::pair<double, double>{1.0, 0.0};
    if (entered <= 0) return;
    const int dy = int(std::lround((glide ? glide(e.key) : 0) + lift));
    const QRect place = option.rect.translated(0, dy);
    p->save();
    p->setClipRect(place);
    p->setOpacity(opacity * entered);
    // The row is drawn at its full height, aligned to its top, and clipped while it folds.
    QRectF r(place);
    r.setHeight(fullHeight(e.kind, &e, option.rect.width()));
    if (!e.item) {
        if (e.kind == EntryKind::groupsHead) paintGroupsHead(*p, r, rtl, pressedPill, expiredRoom);
        else paintSectionHead(*p, r, q(l10n().searchChats()), 10, rtl);
        p->restore();
        return;
    }
    RowExtras x = extrasOf(*e.item, rtl);
    x.current = option.state & QStyle::State_HasFocus;
    if (x.typing && typingPhase) x.typingPhase = typingPhase();
    if (swipe && swipe->active() && swipe->key() == e.key && swipe->offset() != 0) {
        kit::paintSwipeBehind(*p, r, *swipe);
        p->translate(swipe->offset(), 0);
        p->fillRect(r, VeskColors::surface());
    }
    if (auto c = e.item->contact()) paintChatRow(*p, r, *c, x);
    else if (auto g = e.item->group()) paintGroupRow(*p, r, *g, x);
    else paintDevRow(*p, r, *e.item->dev(), x);
    if (const double rim = dropRim ? dropRim(e.key) : 0; rim > 0) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setOpacity(opacity * entered * rim);
        p->setPen(QPen(VeskColors::amber(), 1.5));
        p->setBrush(faded(VeskColors::amber(), 0.08));
        p->drawRoundedRect(r.adjusted(6.75, 2.75, -6.75, -2.75), 12, 12);
    }
    (void)factor;
    p->restore();
}

// ---- The list ----

class ChatsList::Scroll : public kit::AnchorScroll {
public:
    explicit Scroll(ChatsList& list) : list_(list) {}
    int positions() const override { return 1; }
    double offset() const override { return list_.verticalScrollBar()->value(); }
    double minExtent() const override {
        laidOut();
        return list_.verticalScrollBar()->minimum();
    }
    double maxExtent() const override {
        laidOut();
        return list_.verticalScrollBar()->maximum();
    }
    double viewportExtent() const override { return list_.viewport()->height(); }
    std::optional<double> offsetOf(const std::string& key, double alignment) const override {
        const int row = list_.model_.rowOf(key);
        if (row < 0) return std::nullopt;
        laidOut();
        const QRect r = list_.visualRect(list_.model_.index(row));
        if (!r.isValid()) return std::nullopt;
        return offset() + r.top() - alignment * (viewportExtent() - r.height());
    }
    void shiftTo(double to) override { list_.verticalScrollBar()->setValue(int(std::lround(to))); }
    void jumpTo(double to) override { shiftTo(to); }
    bool userScrolling() const override { return list_.verticalScrollBar()->isSliderDown(); }

private:
    // The view lays its rows out late; the anchors need them where they are now.
    void laidOut() const { list_.executeDelayedItemsLayout(); }
    ChatsList& list_;
};

namespace {
std::string keyOfItem(const ItemPtr& item) { return item->key; }

}  // namespace

ChatsList::ChatsList(Actions actions, QWidget* parent)
    : QListView(parent),
      actions_(std::move(actions)),
      model_(this),
      delegate_(new ChatRowDelegate(this)),
      top_(keyOfItem, [this] { rebuild(); }),
      groups_(keyOfItem, [this] { rebuild(); }),
      chats_(keyOfItem, [this] { rebuild(); }),
      swipe_([this](const std::string& key) {
          const int row = model_.rowOf(key);
          if (row >= 0) viewport()->update(visualRect(model_.index(row)));
      }),
      swipeIdle_(new QTimer(this)),
      hold_(new QTimer(this)),
      roomTick_(new QTimer(this)),
      scroll_(std::make_unique<Scroll>(*this)) {
    setModel(&model_);
    delegate_->swipe = &swipe_;
    swipeIdle_->setSingleShot(true);
    swipeIdle_->setInterval(140);
    connect(swipeIdle_, &QTimer::timeout, this, [this] { swipe_.release(); });
    roomTick_->setSingleShot(true);
    connect(roomTick_, &QTimer::timeout, this, [this] { refreshLooks(); });
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    hold_->setSingleShot(true);
    hold_->setInterval(500);
    connect(hold_, &QTimer::timeout, this, [this] {
        if (finger_.mode != Finger::Mode::undecided) return;
        finger_.mode = Finger::Mode::held;
        const QModelIndex i = indexAt(finger_.start.toPoint());
        if (i.isValid()) menuAt(i.row(), viewport()->mapToGlobal(finger_.start.toPoint()));
    });
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // as in the kit: the wheel and drags still scroll
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(q(l10n().searchChats()));
    delegate_->shape = [this](const std::string& key) -> std::pair<double, double> {
        double h = 1.0, o = 1.0;
        if (auto it = grow_.find(key); it != grow_.end()) {
            const motion::SwapFrame f = motion::growInFrame(it->second->value(), 1.0, motion::motionStill());
            h = f.shownHeight;
            o = f.opacity;
        }
        if (auto it = fold_.find(key); it != fold_.end()) {
            const double t = it->second->value();
            o = std::clamp(1 - 1.6 * t, 0.0, 1.0);
            h = motion::motionStill() ? 1.0 : 1 - motion::easeInOutCubic(t);
        }
        return {h, o};
    };
    delegate_->glide = [this](const std::string& key) { return glideOf(key); };
    delegate_->dropRim = [this](const std::string& key) { return dropKey_ == key ? dropRim_.value() : 0.0; };
    dropRim_.onChange([this] { viewport()->update(); });
    dropRim_.onDone([this] {
        if (dropRim_.value() <= 0) dropKey_.reset();
        viewport()->update();
    });
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    delegate_->enter = [this](int row) { return enterOf(row); };
    enter_.onChange([this] { viewport()->update(); });
    delegate_->typingPhase = [this]() -> std::optional<double> {
        if (!typingCycle_.running()) return std::nullopt;
        return typingCycle_.value();
    };
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { openAt(i.row()); });
    auto& wideState = wide::WideState::instance();
    connect(&wideState, &wide::WideState::onScreenChanged, this, [this] { refreshLooks(); });
    connect(&wideState, &wide::WideState::wideNowChanged, this, [this] { refreshLooks(); });
    typingCycle_.onChange([this] {
        // Only the rows that show the dots are repainted.
        for (int i = 0; i < model_.size(); ++i) {
            const ListEntry& e = model_.entry(i);
            if (e.item && typingIn(*e.item)) viewport()->update(visualRect(model_.index(i)));
        }
    });
}

ChatsList::~ChatsList() {
    top_.dispose();
    groups_.dispose();
    chats_.dispose();
}

namespace {

// The row shown before for the same line, looked for near where it was: an
// arrival shifts the rows above the moved one by one place. None when the
// line changed or moved far; then a new row is made.
template <typename Line, typename Same>
ItemPtr nearbyRow(const std::vector<ItemPtr>& before, std::size_t at, Same same) {
    const std::size_t from = at >= 2 ? at - 2 : 0, to = std::min(before.size(), at + 3);
    for (std::size_t i = from; i < to; ++i) {
        const Line* old = std::get_if<Line>(&before[i]->line);
        if (old && same(*old)) return before[i];
    }
    return nullptr;
}

}  // namespace

void ChatsList::setLines(std::vector<ContactPreview> contacts, std::vector<GroupPreview> groups,
                         std::optional<DevLine> dev, bool quiet) {
    contacts_ = std::move(contacts);
    dev_ = std::move(dev);
    std::vector<ItemPtr> top, groupItems;
    if (dev_ && dev_->pinned) {
        ItemPtr same = nearbyRow<DevLine>(top_.rows(), 0, [&](const DevLine& d) { return d == *dev_; });
        top.push_back(same ? same : std::make_shared<const ChatItem>(itemOf(*dev_)));
    }
    groupItems.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        ItemPtr same = nearbyRow<GroupPreview>(groups_.rows(), i, [&](const GroupPreview& g) { return g == groups[i]; });
        groupItems.push_back(same ? same : std::make_shared<const ChatItem>(itemOf(std::move(groups[i]))));
    }
    top_.update(std::move(top), quiet);
    groups_.update(std::move(groupItems), quiet);
    chats_.update(chatItems(), quiet);
    rebuild();
    // The first rows of the run come in one after another, unless entrances
    // are off or the app is locked (then there is nobody to see them).
    if (!listEntered() && hasRows()) {
        listEntered() = true;
        if (!quiet && !motion::entranceOff(this)) {
            enterAt_ = Clock::current().nowMs();
            const int rows = std::min(model_.size(), 40);
            enter_.run(0, 1, Millis{360 + 45 * rows});
        }
    }
}

std::pair<double, double> ChatsList::enterOf(int row) const {
    // Entry i starts after i x 45 ms and runs 360 ms: it fades in and settles
    // from 12 pixels lower, on an ease-out cubic curve.
    if (!enterAt_ || !enter_.running()) return {1.0, 0.0};
    const double since = double(Clock::current().nowMs() - *enterAt_) - 45.0 * row;
    const double v = motion::easeOutCubic(std::clamp(since / 360.0, 0.0, 1.0));
    return {v, 12 * (1 - v)};
}

std::vector<ItemPtr> ChatsList::chatItems() const {
    const auto& f = homeFeeds();
    const auto times = f.draftTimes ? f.draftTimes() : std::map<std::string, std::int64_t>{};
    const std::vector<std::size_t> order = draftOrderIndex(contacts_, times);
    const std::vector<ItemPtr>& before = chats_.rows();
    std::vector<ItemPtr> rows;
    rows.reserve(order.size() + 1);
    std::vector<const ContactPreview*> ordered;
    ordered.reserve(order.size());
    for (std::size_t i : order) ordered.push_back(&contacts_[i]);
    const std::size_t devAt = dev_ && !dev_->pinned ? devRowSlot(ordered, *dev_) : ordered.size() + 1;
    auto addDev = [&] {
        ItemPtr same = nearbyRow<DevLine>(before, rows.size(), [&](const DevLine& d) { return d == *dev_; });
        rows.push_back(same ? same : std::make_shared<const ChatItem>(itemOf(*dev_)));
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (i == devAt) addDev();
        const ContactPreview& line = *ordered[i];
        ItemPtr same = nearbyRow<ContactPreview>(before, rows.size(), [&](const ContactPreview& c) { return c == line; });
        rows.push_back(same ? same : std::make_shared<const ChatItem>(itemOf(line)));
    }
    if (devAt == ordered.size()) addDev();
    return rows;
}

void ChatsList::draftsMoved(bool quiet) {
    chats_.update(chatItems(), quiet);
    rebuild();
}

void ChatsList::refreshLooks() { rebuild(); }

void ChatsList::setExpiredRoom(std::optional<std::string> name) {
    if (name == expired_) return;
    expired_ = std::move(name);
    delegate_->expiredRoom = expired_;
    delegate_->forgetHeights();
    rebuild();
    if (const int row = model_.rowOf("head-groups"); row >= 0) emit delegate_->sizeHintChanged(model_.index(row));
}

void ChatsList::armRoomTick() {
    // One timer for every room in the list, set to the nearest change.
    const std::int64_t now = nowMs();
    std::optional<std::int64_t> next;
    for (const ItemPtr& item : groups_.rows())
        if (auto g = item->group())
            if (auto tick = roomLineTick(*g, now); tick && (!next || *tick < *next)) next = tick;
    if (!next) return roomTick_->stop();
    const int wait = int(std::clamp<std::int64_t>(*next, 1, 3'600'000));
    // Rows are laid again often; a tick already due sooner keeps its time.
    if (roomTick_->isActive() && roomTick_->remainingTime() <= wait) return;
    roomTick_->start(wait);
}

std::string ChatsList::lookOf(const ChatItem& item, bool leaving) const {
    // What a row paints besides its line: an unchanged line keeps its row
    // object, so an equal row and an equal look mean an equal picture.
    std::string s;
    const std::int64_t now = nowMs();
    std::optional<std::int64_t> at;
    if (auto c = item.contact()) at = c->lastAt;
    else if (auto g = item.group()) at = g->lastAt;
    else if (auto d = item.dev()) at = d->lastAt;
    s += std::to_string(relTimeKey(at, now));
    s += '\x1f';
    s += char('0' + ((typingIn(item) << 0) | (queuedIn(item) << 1) | (openIn(item) << 2) | (leaving << 3)));
    if (auto draft = draftOf(item)) {
        s += '\x1f';
        s += *draft;
    }
    if (auto g = item.group()) {
        const bool full = homeFeeds().roomFull && homeFeeds().roomFull(g->groupId);
        if (auto line = roomLine(*g, now, full)) {
            s += '\x1e';
            s += line->text;
        }
    }
    return s;
}

void ChatsList::animate(const std::string& key, bool leaving) {
    auto& map = leaving ? fold_ : grow_;
    if (map.count(key)) return;
    auto m = std::make_unique<motion::Motion>(0.0);
    motion::Motion* raw = m.get();
    std::weak_ptr<int> alive = alive_;
    raw->onChange([this, alive, key] {
        if (alive.expired()) return;
        const int row = model_.rowOf(key);
        if (row < 0) return;
        holdView();
        emit delegate_->sizeHintChanged(model_.index(row));
    });
    raw->onDone([this, alive, key, leaving] {
        if (alive.expired() || leaving) return;
        // A grown row is at rest: its motion goes on the next turn.
        QMetaObject::invokeMethod(this, [this, key] { grow_.erase(key); }, Qt::QueuedConnection);
    });
    map.emplace(key, std::move(m));
    if (leaving) raw->run(0, 1, motion::stillOr(Millis{280}).count() ? Millis{280} : Millis{160}, motion::linear);
    else raw->run(0, 1, Millis{320}, motion::linear);
}

void ChatsList::rebuild() {
    armRoomTick();
    std::vector<ListEntry> next;
    next.reserve(top_.rows().size() + groups_.rows().size() + chats_.rows().size() + 2);
    std::set<std::string> folding;
    auto addRows = [&](const RowSet<ItemPtr>& set) {
        for (const ItemPtr& item : set.rows()) {
            const bool leaving = set.leaving(item);
            if (set.fresh(item)) animate(item->key, false);
            if (leaving) {
                animate(item->key, true);
                folding.insert(item->key);
            }
            ListEntry e;
            e.key = item->key;
            e.kind = EntryKind::row;
            e.leaving = leaving;
            e.look = lookOf(*item, leaving);
            e.item = item;
            next.push_back(std::move(e));
        }
    };
    addRows(top_);
    if (heads_)
        next.push_back(ListEntry{"head-groups", EntryKind::groupsHead, nullptr, false, "groups" + expired_.value_or("")});
    addRows(groups_);
    if (!chats_.rows().empty()) {
        if (heads_) next.push_back(ListEntry{"head-chats", EntryKind::chatsHead, nullptr, false, "chats"});
        addRows(chats_);
    }
    // A row that came back before it was gone stops folding.
    for (auto it = fold_.begin(); it != fold_.end();) {
        if (folding.count(it->first)) ++it;
        else it = fold_.erase(it);
    }
    holdView();
    const auto before = shownPlaces();
    model_.apply(std::move(next));
    glideMoved(before);
    top_.built();
    groups_.built();
    chats_.built();
    keepTyping();
}

std::unordered_map<std::string, std::pair<int, int>> ChatsList::shownPlaces() {
    std::unordered_map<std::string, std::pair<int, int>> places;
    if (motion::motionStill() || model_.size() == 0 || !isVisible()) return places;
    executeDelayedItemsLayout();
    const QRect view = viewport()->rect();
    for (QModelIndex i = indexAt(QPoint(1, 0)); i.isValid(); i = model_.index(i.row() + 1)) {
        const QRect r = visualRect(i);
        if (!r.isValid() || r.top() > view.bottom()) break;
        places.emplace(model_.entry(i.row()).key, std::pair{i.row(), r.top() + int(std::lround(glideOf(model_.entry(i.row()).key)))});
    }
    return places;
}

void ChatsList::glideMoved(const std::unordered_map<std::string, std::pair<int, int>>& before) {
    // Where a row was drawn before the change (its glide included) and where
    // it lies now: a row whose place changed starts from the old spot.
    if (before.empty()) return;
    const auto after = shownPlaces();
    for (const auto& [key, now] : after) {
        auto was = before.find(key);
        if (was == before.end() || was->second.first == now.first) continue;
        const double d = was->second.second - now.second;
        if (std::abs(d) < 1 || std::abs(d) > 1200) continue;
        Glide& g = glides_[key];
        if (!g.t) {
            g.t = std::make_unique<motion::Motion>(1.0);
            std::weak_ptr<int> alive = alive_;
            g.t->onChange([this, alive] {
                if (!alive.expired()) viewport()->update();
            });
            g.t->onDone([this, alive, key = key] {
                if (alive.expired()) return;
                QMetaObject::invokeMethod(this, [this, key] {
                    auto it = glides_.find(key);
                    if (it != glides_.end() && !it->second.t->running()) glides_.erase(it);
                }, Qt::QueuedConnection);
            });
        }
        // The old place was measured with any glide under way, so what is left
        // of that glide is carried into the new one.
        g.offset = d;
        g.t->run(0, 1, Millis{300}, motion::linear);
    }
}

double ChatsList::glideOf(const std::string& key) const {
    auto it = glides_.find(key);
    if (it == glides_.end() || !it->second.t) return 0;
    return it->second.offset * (1 - motion::houseCurve(it->second.t->value()));
}

void ChatsList::refreshAnchors() {
    // The registry holds the rows in view, top first.
    std::set<std::string> inView;
    const QRect view = viewport()->rect();
    for (QModelIndex i = indexAt(QPoint(1, 0)); i.isValid(); i = model_.index(i.row() + 1)) {
        const QRect r = visualRect(i);
        if (r.top() > view.bottom()) break;
        const std::string& key = model_.entry(i.row()).key;
        inView.insert(key);
        anchors_.add(key, this);
    }
    for (const std::string& key : anchors_.built())
        if (!inView.count(key)) anchors_.remove(key, this);
}

void ChatsList::holdView() {
    if (verticalScrollBar()->value() <= 0) return;  // at the top new rows show as they come
    refreshAnchors();
    std::weak_ptr<int> alive = alive_;
    kit::holdRowsInView([alive] { return !alive.expired(); }, anchors_, *scroll_);
}

void ChatsList::keepTyping() {
    bool any = false;
    for (int i = 0; i < model_.size() && !any; ++i) {
        const ListEntry& e = model_.entry(i);
        any = e.item && typingIn(*e.item);
    }
    if (any && !motion::motionStill()) {
        if (!typingCycle_.running()) typingCycle_.repeat(kit::kTypingCycle);
    } else {
        typingCycle_.stop();
    }
}

void ChatsList::openAt(int row) {
    if (row < 0 || row >= model_.size()) return;
    const ListEntry& e = model_.entry(row);
    if (!e.item || e.leaving) return;
    if (auto c = e.item->contact()) {
        if (actions_.openChat) actions_.openChat(c->id);
    } else if (auto g = e.item->group()) {
        if (actions_.openGroup) actions_.openGroup(g->groupId);
    } else if (actions_.openDev) {
        actions_.openDev(e.item->dev()->chatId);
    }
}

void ChatsList::menuAt(int row, std::optional<QPoint> global) {
    if (row < 0 || row >= model_.size()) return;
    const ListEntry& e = model_.entry(row);
    if (!e.item || e.leaving || !actions_.menu) return;
    const QRect r = visualRect(model_.index(row));
    actions_.menu(*e.item, global.value_or(viewport()->mapToGlobal(r.center())));
}

void ChatsList::keyPressEvent(QKeyEvent* e) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0) {
            openAt(row);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
        if (row >= 0) menuAt(row);
        e->accept();
        return;
    case Qt::Key_F10:
        if (e->modifiers() & Qt::ShiftModifier) {
            if (row >= 0) menuAt(row);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        e->ignore();  // the home's Escape goes back in the pane
        return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Steps to the next row that takes keys, over the heads and leaving rows.
        const int n = model_.size();
        const int step = e->key() == Qt::Key_Down ? 1 : -1;
        int i = row < 0 ? (step > 0 ? 0 : n - 1) : row + step;
        while (i >= 0 && i < n && !(model_.flags(model_.index(i)) & Qt::ItemIsEnabled)) i += step;
        if (i >= 0 && i < n) {
            setCurrentIndex(model_.index(i));
            scrollTo(model_.index(i));
        }
        e->accept();
        return;
    }
    default: break;
    }
    QListView::keyPressEvent(e);
}

void ChatsList::wheelEvent(QWheelEvent* e) {
    // Only a trackpad swipes a row sideways; a mouse wheel always scrolls.
    const QPoint px = e->pixelDelta();
    // Without pixel deltas a touchpad reports eighths of a degree: 120 a notch.
    const double dx = !px.isNull() ? px.x() : e->angleDelta().x() / 4.0;
    const double dy = !px.isNull() ? px.y() : e->angleDelta().y() / 4.0;
    const bool ends = e->phase() == Qt::ScrollEnd || e->phase() == Qt::ScrollMomentum;
    if (swipe_.phase() == kit::SwipeTracker::Phase::dragging) {
        if (e->phase() != Qt::ScrollMomentum) swipe_.dragBy(dx);
        if (ends) {
            swipeIdle_->stop();
            swipe_.release();
        } else {
            swipeIdle_->start();
        }
        e->accept();
        return;
    }
    if (swipe_.active()) {  // a row is still away: the gesture waits for it
        if (std::abs(dx) > std::abs(dy)) {
            e->accept();
            return;
        }
    } else if (kit::fromTrackpad(*e) && !ends && dx != 0 && std::abs(dx) > std::abs(dy) && actions_.swipes) {
        const QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid()) {
            const ListEntry& entry = model_.entry(i.row());
            if (entry.item && !entry.leaving &&
                swipe_.begin(entry.key, actions_.swipes(*entry.item), visualRect(i).width(),
                             layoutDirection() == Qt::RightToLeft)) {
                swipe_.dragBy(dx);
                swipeIdle_->start();
                e->accept();
                return;
            }
        }
    }
    QListView::wheelEvent(e);
}

bool ChatsList::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (touch(static_cast<QTouchEvent&>(*e))) return true;
        break;
    default: break;
    }
    return QListView::viewportEvent(e);
}

void ChatsList::scrollByFinger(double dy) {
    // The list follows the finger. What pulls down past the top is held as
    // the pull, which opens search once it passes 72 pixels (once per pull).
    QScrollBar& bar = *verticalScrollBar();
    if (finger_.pulled > 0) {
        finger_.pulled += dy;
        dy = std::min(0.0, finger_.pulled);  // pushed back past the top: the rest scrolls
        finger_.pulled = std::max(0.0, finger_.pulled);
    }
    if (dy != 0) {
        const double room = bar.value();
        if (dy > room) {
            finger_.pulled += dy - room;
            dy = room;
        }
        bar.setValue(bar.value() - int(std::lround(dy)));
    }
    if (finger_.pulled <= 0) finger_.pullFired = false;
    if (finger_.pulled > 72 && !finger_.pullFired) {
        finger_.pullFired = true;
        kit::haptic(kit::Haptic::lightImpact);
        if (actions_.pullSearch) actions_.pullSearch();
    }
}

bool ChatsList::touch(QTouchEvent& e) {
    // A touchpad's touches come as scrolls (see wheelEvent); only a screen is followed here.
    if (!e.device() || e.device()->type() != QInputDevice::DeviceType::TouchScreen) return false;
    using Mode = Finger::Mode;
    if (e.type() == QEvent::TouchCancel) {
        if (finger_.mode == Mode::swiping && swipe_.phase() == kit::SwipeTracker::Phase::dragging) {
            swipe_.dragBy(-swipe_.offset());  // back in place: nothing runs
            swipe_.release();
        }
        hold_->stop();
        finger_ = {};
        e.accept();
        return true;
    }
    if (e.points().isEmpty()) return false;
    const QPointF at = e.points().first().position();
    if (e.type() == QEvent::TouchBegin) {
        finger_ = {Mode::undecided, at, at};
        hold_->start();
        e.accept();
        return true;
    }
    if (finger_.mode == Mode::none) return false;
    if (e.points().size() > 1 && finger_.mode == Mode::undecided) {
        finger_.mode = Mode::scrolling;  // a second finger is no tap and no swipe
        hold_->stop();
    }
    const QPointF moved = at - finger_.start;
    if (e.type() == QEvent::TouchUpdate) {
        if (finger_.mode == Mode::undecided &&
            std::max(std::abs(moved.x()), std::abs(moved.y())) >= QGuiApplication::styleHints()->startDragDistance()) {
            hold_->stop();
            finger_.mode = Mode::scrolling;
            const QModelIndex i = indexAt(finger_.start.toPoint());
            if (std::abs(moved.x()) > std::abs(moved.y()) && i.isValid() && actions_.swipes && !swipe_.active()) {
                const ListEntry& entry = model_.entry(i.row());
                if (entry.item && !entry.leaving &&
                    swipe_.begin(entry.key, actions_.swipes(*entry.item), visualRect(i).width(),
                                 layoutDirection() == Qt::RightToLeft)) {
                    finger_.mode = Mode::swiping;
                    swipe_.dragBy(moved.x());
                }
            }
            if (finger_.mode == Mode::scrolling) scrollByFinger(moved.y());
        } else if (finger_.mode == Mode::swiping) {
            swipe_.dragBy(at.x() - finger_.last.x());
        } else if (finger_.mode == Mode::scrolling) {
            scrollByFinger(at.y() - finger_.last.y());
        }
        if (finger_.mode != Mode::undecided) finger_.last = at;
    } else {  // TouchEnd
        hold_->stop();
        if (finger_.mode == Mode::swiping) {
            swipe_.release();
        } else if (finger_.mode == Mode::undecided) {
            const QModelIndex i = indexAt(finger_.start.toPoint());
            if (auto pill = pillAt(finger_.start.toPoint())) {
                runPill(*pill);
            } else if (i.isValid() && (model_.flags(i) & Qt::ItemIsEnabled)) {
                setCurrentIndex(i);
                openAt(i.row());
            }
        }
        finger_ = {};
    }
    e.accept();
    return true;
}

std::optional<HeadAction> ChatsList::pillAt(QPoint at) const {
    const QModelIndex i = indexAt(at);
    if (!i.isValid() || model_.entry(i.row()).kind != EntryKind::groupsHead) return std::nullopt;
    for (const HeadPill& pill : groupsHeadPills(QRectF(visualRect(i)), layoutDirection() == Qt::RightToLeft))
        if (pill.rect.adjusted(-4, -6, 4, 6).contains(at)) return pill.action;  // a little room around the pill
    return std::nullopt;
}

void ChatsList::runPill(HeadAction pill) {
    kit::haptic(kit::Haptic::selectionClick);
    const auto& run = pill == HeadAction::room ? actions_.newRoom : actions_.newGroup;
    if (run) run();
}

void ChatsList::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (auto pill = pillAt(e->position().toPoint())) {
            delegate_->pressedPill = pill;
            viewport()->update();
            e->accept();
            return;
        }
    }
    QListView::mousePressEvent(e);
}

void ChatsList::mouseReleaseEvent(QMouseEvent* e) {
    if (auto pressed = delegate_->pressedPill) {
        delegate_->pressedPill.reset();
        viewport()->update();
        e->accept();
        if (e->button() == Qt::LeftButton && pillAt(e->position().toPoint()) == pressed) runPill(*pressed);
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void ChatsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // A row's height follows only its kind and the width, so a changed row is
    // repainted where it is instead of laying the whole list out again.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

std::optional<std::string> ChatsList::dropRowAt(QPoint at, const QMimeData* data) const {
    if (!kit::desktopBuild() || !data || !data->hasUrls()) return std::nullopt;
    bool files = false;
    for (const QUrl& url : data->urls()) files = files || url.isLocalFile();
    if (!files) return std::nullopt;
    const QModelIndex i = indexAt(at);
    if (!i.isValid()) return std::nullopt;
    const ListEntry& e = model_.entry(i.row());
    if (e.leaving || !e.item || (!e.item->contact() && !e.item->group())) return std::nullopt;
    return e.key;
}

void ChatsList::hoverDrop(std::optional<std::string> key) {
    // The rim comes and goes over 150 ms; going, it fades on the row it was on.
    if (key && key != dropKey_) {
        dropKey_ = std::move(key);
        dropRim_.jumpTo(0);
        dropRim_.animateTo(1, Millis{150});
    } else if (key && dropRim_.target() < 1) {
        dropRim_.animateTo(1, Millis{150});
    } else if (!key && dropKey_ && dropRim_.target() > 0) {
        dropRim_.animateTo(0, Millis{150});
    }
    viewport()->update();
}

void ChatsList::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void ChatsList::dragMoveEvent(QDragMoveEvent* e) {
    auto key = dropRowAt(e->position().toPoint(), e->mimeData());
    if (!key) {
        hoverDrop(std::nullopt);
        e->ignore();
        return;
    }
    hoverDrop(key);
    e->acceptProposedAction();
}

void ChatsList::dragLeaveEvent(QDragLeaveEvent* e) {
    hoverDrop(std::nullopt);
    e->accept();
}

void ChatsList::dropEvent(QDropEvent* e) {
    const auto key = dropRowAt(e->position().toPoint(), e->mimeData());
    hoverDrop(std::nullopt);
    if (!key) return e->ignore();
    e->acceptProposedAction();
    // Files reach a chat through its attachment tray, which this build does
    // not have yet: the drop says so rather than opening the chat with nothing.
    showVeskToast(this, q(l10n().transportNotYet()));
}

void ChatsList::contextMenuEvent(QContextMenuEvent* e) {
    const QModelIndex i = indexAt(e->pos());
    if (!i.isValid()) return;
    menuAt(i.row(), e->reason() == QContextMenuEvent::Mouse ? std::optional<QPoint>(e->globalPos()) : std::nullopt);
}


}  // namespace zenfa::home
