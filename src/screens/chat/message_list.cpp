#include "screens/chat/message_list.h"

#include <QDateTime>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QPainter>
#include <QScrollBar>

#include <set>

#include "app/chat/chat_state.h"
#include "app/chat/file_wait_text.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "app/db/rows/row_text.h"
#include "screens/chat/burn_sheet.h"
#include "screens/chat/link_preview.h"
#include "screens/chat/reply_strip.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/select_bar.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

constexpr int kEndReach = 600;
// Further than this from the newest end the jump-to-newest button shows.
constexpr int kNearNewest = 240;
constexpr int kButton = 40;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QDate dayOf(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); }

QString dayLabel(std::int64_t ms) {
    const QDate d = dayOf(ms), today = QDate::currentDate();
    if (d == today) return q(l10n().chatDetailsToday());
    if (d == today.addDays(-1)) return q(l10n().chatDetailsYesterday());
    return q(dayMonthMaybeYear(QDateTime::fromMSecsSinceEpoch(ms)));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 1099511628211ull; }

}  // namespace

MessageList::MessageList(ChatState& state, QWidget* parent) : QAbstractScrollArea(parent), state_(state) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(40);
    // Reached by Tab for the menu key; a click leaves the focus in the composer.
    setFocusPolicy(Qt::TabFocus);

    toNewest_ = new QWidget(this);
    toNewest_->setFixedSize(kButton + 8, kButton + 8);
    auto* button = new kit::ChatRoundButton(kit::icons::chevronDown(), false, kButton, [this] { emit toNewestAsked(); },
                                            toNewest_);
    button->setLabel(q(l10n().chatJumpToTheNewest()));
    button->move(0, 8);
    auto* badge = new kit::CountBadge({.fill = ColourRole(VeskColors::amber), .textColor = ColourRole(VeskColors::onAmber)},
                                      toNewest_);
    badge->setObjectName(QStringLiteral("below"));
    badge->move(kButton - 12, 0);
    toNewest_->hide();
}

int MessageList::fromNewest() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value(); }

void MessageList::placeButton() {
    const bool away = fromNewest() > kNearNewest || state_.newerAfter();
    if (auto* badge = toNewest_->findChild<kit::CountBadge*>(QStringLiteral("below"))) {
        badge->setCount(away ? state_.newBelow() : 0);
        badge->adjustSize();
    }
    toNewest_->move(width() - toNewest_->width() - 14, height() - toNewest_->height() - 12);
    toNewest_->setVisible(away);
    if (away) toNewest_->raise();
}

std::uint64_t MessageList::signOf(const ChatMsg& m, bool lastInRun) const {
    std::uint64_t h = std::hash<std::string>{}(m.plaintext);
    h = mix(h, m.look);
    h = mix(h, (m.edited ? 1 : 0) | (m.failed ? 2 : 0) | (m.sending ? 4 : 0) | (m.parked ? 8 : 0) |
                   (m.heldBack ? 16 : 0) | (m.givenUp ? 32 : 0) | (lastInRun ? 64 : 0) | (m.delivered ? 128 : 0));
    for (const auto& [who, emoji] : m.reactions) h = mix(h, std::hash<std::string>{}(who + emoji));
    if (m.replyTo) {
        h = mix(h, std::hash<std::string>{}(*m.replyTo));
        // The quote's text is read later, or the quote is found gone.
        if (quotes_) {
            const MsgRef quoted = quotes_->gone(*m.replyTo) ? nullptr : quotes_->quoteOf(*m.replyTo);
            h = mix(h, quoted ? std::hash<std::string>{}(quoted->plaintext) : (quotes_->gone(*m.replyTo) ? 11 : 13));
        }
    }
    h = mix(h, m.pinned ? 3 : 5);
    // A newer own row takes the delivered word away.
    h = mix(h, m.out() && state_.isNewestOut(m) ? 23 : 29);
    // The stubs: whether links show as plain text, and the attached preview.
    h = mix(h, plainLinks(state_.isDev(), state_.engaged(), state_.fromCount(), state_.accepted()) ? 17 : 19);
    if (m.preview)
        for (const auto& [k, v] : *m.preview) h = mix(h, std::hash<std::string>{}(k + "=" + v));
    return h;
}

const MessageList::Words& MessageList::wordsOf(const ChatMsg& m) const {
    Words& w = words_[rowKey(m)];
    if (!w.read || w.text != m.plaintext) {
        w.read = true;
        w.text = m.plaintext;
        w.url = firstUrl(m.plaintext);
        w.place = firstPlace(m.plaintext);
    }
    return w;
}

kit::BubbleLook MessageList::lookOf(const ChatMsg& m, bool lastInRun) const {
    kit::BubbleLook l;
    l.text = q(m.plaintext);
    l.out = m.out();
    l.lastInRun = lastInRun;
    l.edited = m.edited;
    l.editedWord = q(l10n().chatEdited());
    l.time = q(hourMinute(QDateTime::fromMSecsSinceEpoch(m.time)));
    l.flash = m.msgUid && state_.flashUid() == m.msgUid;
    l.hit = state_.searching() && m.rowid > 0 && state_.find().ids().contains(m.rowid);
    if (m.out()) {
        const bool failed = state_.looksFailed(m);
        if (failed) {
            l.mark = kit::BubbleMark::failed;
            l.failLine = q(l10n().chatFailedTapToRetryDesk());
        } else if (m.parked) {
            l.mark = kit::BubbleMark::waiting;
            l.markLabel = q(l10n().chatWaitsToSend());
        } else if (m.sending || m.failed) {
            l.mark = kit::BubbleMark::sending;
        } else if (m.delivered) {
            l.mark = kit::BubbleMark::delivered;
            l.markLabel = q(l10n().chatDelivered());
            if (state_.isNewestOut(m)) l.deliveredWord = l.markLabel;
        } else {
            l.mark = kit::BubbleMark::sent;
            l.markLabel = q(l10n().motionSent());
        }
    }
    if (!m.welcome && !plainLinks(state_.isDev(), state_.engaged(), state_.fromCount(), state_.accepted())) {
        const Words& w = wordsOf(m);
        if (w.url) {
            kit::LinkStubLook link;
            link.url = q(*w.url);
            link.domain = q(domainOf(*w.url));
            link.mine = m.out();
            // The title of the preview the sender attached for this very link.
            if (m.preview) {
                auto u = m.preview->find("url"), t = m.preview->find("title"), by = m.preview->find("by");
                if (u != m.preview->end() && u->second == *w.url && t != m.preview->end()) {
                    link.title = q(t->second);
                    if (by != m.preview->end() && by->second == "sender")
                        link.note = q(m.out() ? l10n().linkStubFetchedOverTorBy()
                                              : l10n().linkStubFetchedOverTorByTheirDevice());
                }
            }
            l.link = link;
        }
        if (w.place) {
            kit::PlaceStubLook place;
            place.uri = q(w.place->uri);
            place.labelled = w.place->label.has_value();
            place.label = place.labelled ? q(*w.place->label) : q(l10n().placeStubLocation());
            place.coords = q(w.place->coords());
            place.mine = m.out();
            l.place = place;
        }
    }
    if (m.viaDev && !m.out()) l.viaTag = q(l10n().supportViaDev());
    if (const std::optional<FileWait> wait = state_.waitOf(m)) {
        kit::WaitCardLook card;
        card.name = q(m.fileName.value_or(""));
        card.fallback = q(l10n().chatPhoto());
        card.line = q(fileWaitLine(*wait, std::nullopt, state_.hooks().unmetered()));
        card.state = wait->state == WaitState::coming   ? kit::WaitMarkState::coming
                     : wait->state == WaitState::paused ? kit::WaitMarkState::paused
                                                        : kit::WaitMarkState::asks;
        card.share = wait->share;
        l.wait = card;
    }
    std::map<std::string, int> counts;
    for (const auto& [who, emoji] : m.reactions) ++counts[emoji];
    for (const auto& [emoji, n] : counts) l.reactions << (n > 1 ? q(emoji) + QString::number(n) : q(emoji));
    if (m.replyTo) {
        MsgRef quoted = quotes_ ? quotes_->quoteOf(*m.replyTo) : state_.byUid(*m.replyTo);
        if (quoted) {
            l.quote = q(quoted->plaintext);
            l.quoteFrom = quoted->out() ? QStringLiteral("You") : q(state_.open().nickname.value_or(""));
        } else if (quotes_ && quotes_->gone(*m.replyTo)) {
            l.quote = q(l10n().chatMessageUnavailable());
        }
    }
    return l;
}

std::vector<MessageList::Told> MessageList::toldLines() const {
    std::vector<Told> out;
    const std::string name = state_.peerName();
    if (state_.pqLine() && *state_.pqLine() > 0)
        out.push_back({*state_.pqLine(), q(l10n().chatNowPostQuantum()), "pq-line", kit::ThreadLineIcon::lock});
    for (const HealLine& h : state_.healLines()) {
        std::string text;
        kit::ThreadLineIcon icon = kit::ThreadLineIcon::devices;
        switch (h.kind) {
        case 1: text = l10n().chatHealRestored(name); icon = kit::ThreadLineIcon::shield; break;
        case 3: text = l10n().chatDeviceLinked(name); break;
        case 4: text = l10n().chatDeviceRemoved(name); break;
        case 5: text = l10n().chatDeviceListUnchecked(name); break;
        default: text = l10n().chatHealNewSession(name); icon = kit::ThreadLineIcon::shield; break;
        }
        out.push_back({h.at, q(text), "heal-line-" + std::to_string(h.at), icon});
    }
    std::stable_sort(out.begin(), out.end(), [](const Told& a, const Told& b) { return a.at < b.at; });
    return out;
}

std::vector<std::string> MessageList::lineKeys() const {
    std::vector<std::string> out;
    for (const Item& i : items_)
        if (i.kind == Kind::line) out.push_back(i.key);
    return out;
}

void MessageList::rowsMoved() {
    // Hold what the user reads: remember the first row in view and where it sits.
    std::string anchor;
    int anchorAt = 0;
    const bool wasAtNewest = atNewest();
    if (!wasAtNewest && !items_.empty()) {
        const int top = verticalScrollBar()->value();
        auto it = std::upper_bound(tops_.begin(), tops_.end(), top);
        const std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin() - 1);
        if (i < items_.size()) {
            anchor = items_[i].key;
            anchorAt = tops_[i] - top;
        }
    }
    items_.clear();
    const auto& rows = state_.rows();
    const std::optional<std::string>& unread = state_.unreadKey();
    QDate lastDay;
    // A told line stands before the first row not older than its moment (at
    // the oldest row only when nothing older exists), else after the newest.
    const std::vector<Told> told = rows.empty() ? std::vector<Told>{} : toldLines();
    std::size_t nextTold = 0;
    if (state_.hasOlder())
        while (nextTold < told.size() && told[nextTold].at <= rows.front()->time) ++nextTold;
    const auto tell = [&](const Told& t) { items_.push_back({Kind::line, nullptr, t.text, t.key, true, 0, t.icon}); };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ChatMsg& m = *rows[i];
        const QDate d = dayOf(m.time);
        if (i == 0 || d != lastDay) items_.push_back({Kind::day, nullptr, dayLabel(m.time), "day-" + d.toString(Qt::ISODate).toStdString()});
        lastDay = d;
        while (nextTold < told.size() && told[nextTold].at <= m.time) tell(told[nextTold++]);
        const std::string key = rowKey(m);
        if (unread && *unread == key) items_.push_back({Kind::unread, nullptr, q(l10n().chatNewMessages()), "unread"});
        bool lastInRun = true;
        if (i + 1 < rows.size()) {
            const ChatMsg& n = *rows[i + 1];
            lastInRun = n.direction != m.direction || dayOf(n.time) != d || n.time - m.time > 60'000;
        }
        items_.push_back({Kind::row, rows[i], {}, key, lastInRun, signOf(m, lastInRun)});
    }
    while (nextTold < told.size()) tell(told[nextTold++]);
    if (!rows.empty() && state_.healWaits())
        items_.push_back({Kind::line, nullptr, q(l10n().chatNeedsUpdateToChat(state_.peerName())), "heal-paused", true, 0,
                          kit::ThreadLineIcon::update});
    // While picking the bubbles narrow by the pick mark (kept heights are per width).
    selecting_ = state_.selecting();
    relayout();
    followBurns();
    followPicks();
    if (state_.landing()) {
        // A landing places the view itself.
    } else if (wasAtNewest || stickToNewest_) {
        toNewest();
    } else if (!anchor.empty()) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].key == anchor) {
                verticalScrollBar()->setValue(tops_[i] - anchorAt);
                break;
            }
    }
    placeButton();
    viewport()->update();
}

void MessageList::followBurns() {
    std::set<std::string> leaving;
    for (const Item& item : items_) {
        if (item.kind != Kind::row || !item.row->burnt) continue;
        leaving.insert(item.key);
        if (burns_.contains(item.key)) continue;
        Burn& b = burns_[item.key];
        b.t = std::make_unique<motion::Motion>(0.0);
        b.t->onChange([this] { viewport()->update(); });
        b.embers = !motion::motionStill();
        if (b.embers) b.t->run(0, 1, Millis(BurnFade::kBurnMs), motion::easeIn);
        else b.t->run(0, 1, Millis(BurnFade::kFadeMs), motion::linear);
    }
    std::erase_if(burns_, [&](const auto& kv) { return !leaving.contains(kv.first); });
}

void MessageList::followPicks() {
    if (!selecting_) {
        picks_.clear();
        return;
    }
    for (const Item& item : items_) {
        if (item.kind != Kind::row || item.row->welcome) continue;
        const double target = state_.isPicked(*item.row) ? 1.0 : 0.0;
        auto& m = picks_[item.key];
        if (!m) {
            m = std::make_unique<motion::Motion>(target);
            m->onChange([this] { viewport()->update(); });
        } else if (m->target() != target || (!m->running() && m->value() != target)) {
            m->animateTo(target, motion::stillOr(Millis(180)), motion::houseCurve);
        }
    }
}

int MessageList::bubbleShift() const { return selecting_ ? kit::pickMarkRoom() : 0; }

kit::BubbleBox MessageList::bubbleAt(const Item& item, int top) const {
    const int shift = item.row->welcome ? 0 : bubbleShift();
    kit::BubbleBox b = kit::measureBubble(lookOf(*item.row, item.lastInRun), viewport()->width() - shift);
    b.box.translate(shift, top);
    b.textBox.translate(shift, top);
    if (!b.failBox.isEmpty()) b.failBox.translate(shift, top);
    if (!b.linkBox.isEmpty()) b.linkBox.translate(shift, top);
    if (!b.placeBox.isEmpty()) b.placeBox.translate(shift, top);
    if (!b.waitBox.isEmpty()) b.waitBox.translate(shift, top);
    return b;
}

std::optional<double> MessageList::burnOf(const std::string& key) const {
    auto it = burns_.find(key);
    if (it == burns_.end()) return std::nullopt;
    return it->second.t->value();
}

bool MessageList::burnsWithEmbers(const std::string& key) const {
    auto it = burns_.find(key);
    return it != burns_.end() && it->second.embers;
}

int MessageList::heightOf(const Item& item) {
    if (item.kind == Kind::line) return kit::threadLineHeight(item.text, viewport()->width());
    if (item.kind != Kind::row) return kit::dividerHeight();
    const int width = viewport()->width() - (item.row->welcome ? 0 : bubbleShift());
    Kept& k = kept_[item.key];
    if (k.sign == item.sign && k.width == width && k.height > 0) return k.height;
    k.sign = item.sign;
    k.width = width;
    k.height = kit::measureBubble(lookOf(*item.row, item.lastInRun), width).height;
    ++measured_;
    return k.height;
}

void MessageList::relayout() {
    tops_.resize(items_.size());
    int y = 8;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        tops_[i] = y;
        y += heightOf(items_[i]);
    }
    contentHeight_ = y + 8 + bottomRoom_;
    const int view = viewport()->height();
    verticalScrollBar()->setPageStep(view);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - view));
}

void MessageList::setBottomRoom(int room) {
    if (room == bottomRoom_) return;
    const bool at = atNewest();
    bottomRoom_ = std::max(0, room);
    relayout();
    if (at) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void MessageList::toNewest() {
    ++landTurn_;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    stickToNewest_ = true;
}

bool MessageList::atNewest() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 2; }
bool MessageList::nearNewest() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value() < kEndReach; }
bool MessageList::nearOldest() const { return verticalScrollBar()->value() < kEndReach; }

void MessageList::scrollContentsBy(int, int) {
    stickToNewest_ = atNewest();
    state_.setAtNewest(atNewest());
    state_.setNearNewest(fromNewest() <= kNearNewest);
    placeButton();
    viewport()->update();
    watchEnds();
}

void MessageList::watchEnds() {
    if (nearOldest() && state_.hasOlder()) emit nearOldestReached();
    if (nearNewest() && state_.newerAfter()) emit nearNewestReached();
}

void MessageList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    const bool stick = stickToNewest_;
    relayout();
    if (stick) toNewest();
    placeButton();
}

int MessageList::indexOf(const std::string& key) const {
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i].kind == Kind::row && items_[i].key == key) return static_cast<int>(i);
    return -1;
}

bool MessageList::landOn(const std::string& key, int again, bool ring) {
    const int i = indexOf(key);
    if (i < 0) return false;
    const std::size_t k = static_cast<std::size_t>(i);
    const int view = viewport()->height();
    const int shift = std::max(0, view - contentHeight_);
    const int centre = tops_[k] - shift + heightOf(items_[k]) / 2;
    stickToNewest_ = false;
    verticalScrollBar()->setValue(std::clamp(centre - view / 2, 0, verticalScrollBar()->maximum()));
    stickToNewest_ = atNewest();
    if (ring) state_.flash(items_[k].row->msgUid);
    const std::uint64_t turn = ++landTurn_;
    if (again > 0)
        for (int ms : {250, 1500})
            QTimer::singleShot(ms, this, [this, key, again, turn] {
                if (landTurn_ != turn || state_.landing()) return;
                if (indexOf(key) >= 0 && !rowInView(key)) landOn(key, again - 1, false);
            });
    viewport()->update();
    return true;
}

bool MessageList::rowInView(const std::string& key) const {
    const int i = indexOf(key);
    if (i < 0) return false;
    const std::size_t k = static_cast<std::size_t>(i);
    const int view = viewport()->height();
    const int shift = std::max(0, view - contentHeight_);
    const int h = k + 1 < tops_.size() ? tops_[k + 1] - tops_[k] : contentHeight_ - tops_[k];
    const int centre = tops_[k] - shift + h / 2;
    const int wanted = std::clamp(centre - view / 2, 0, verticalScrollBar()->maximum());
    return std::abs(wanted - verticalScrollBar()->value()) < view / 2;
}

void MessageList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int view = viewport()->height();
    const int shift = std::max(0, view - contentHeight_);  // a short thread sits at the bottom
    const int top = verticalScrollBar()->value() - shift;
    auto it = std::upper_bound(tops_.begin(), tops_.end(), top);
    std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin() - 1);
    const int width = viewport()->width();
    for (; i < items_.size() && tops_[i] < top + view; ++i) {
        const Item& item = items_[i];
        const int h = heightOf(item);
        const QRect row(0, tops_[i] - top, width, h);
        switch (item.kind) {
        case Kind::day:
            kit::paintDayChip(p, row, item.text);
            break;
        case Kind::unread:
            kit::paintUnreadLine(p, row, item.text);
            break;
        case Kind::line:
            kit::paintThreadLine(p, row, item.icon, item.text);
            break;
        case Kind::row: {
            const kit::BubbleLook look = lookOf(*item.row, item.lastInRun);
            const kit::BubbleBox box = bubbleAt(item, row.top());
            if (selecting_ && !item.row->welcome) {
                auto it = picks_.find(item.key);
                kit::paintPickMark(p, row, it == picks_.end() ? 0.0 : it->second->value());
            }
            if (item.row->burnt) {
                if (!burns_.contains(item.key)) followBurns();
                const Burn& b = burns_.at(item.key);
                // The bubble burns within its own width, chips under it included.
                const QRect area(box.box.left(), row.top(), box.box.width(), h);
                paintBurning(p, area, b.t->value(), b.embers, [&](QPainter& q) { kit::paintBubble(q, look, box); });
            } else {
                kit::paintBubble(p, look, box);
            }
            break;
        }
        }
    }
}

MsgRef MessageList::rowAt(const QPoint& pt) const {
    const int view = viewport()->height();
    const int shift = std::max(0, view - contentHeight_);
    const int y = pt.y() + verticalScrollBar()->value() - shift;
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin()) return nullptr;
    const std::size_t i = static_cast<std::size_t>(it - tops_.begin() - 1);
    if (i >= items_.size() || items_[i].kind != Kind::row) return nullptr;
    return items_[i].row;
}

QRect MessageList::boxOf(const std::string& key) const {
    const int view = viewport()->height();
    const int shift = std::max(0, view - contentHeight_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].key == key && items_[i].kind == Kind::row)
            return bubbleAt(items_[i], tops_[i] - verticalScrollBar()->value() + shift).box;
    return {};
}

void MessageList::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        MsgRef row = rowAt(e->pos());
        if (selecting_) {
            // While picking, every tap on a row toggles its pick.
            if (row && !row->welcome) emit pickAsked(row);
            return;
        }
        if (row) {
            // A tap on a stub opens its link or place outside.
            const int view = viewport()->height();
            const int shift = std::max(0, view - contentHeight_);
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (items_[i].row != row) continue;
                const kit::BubbleLook look = lookOf(*row, items_[i].lastInRun);
                const kit::BubbleBox b = bubbleAt(items_[i], tops_[i] - verticalScrollBar()->value() + shift);
                if (look.link && b.linkBox.contains(e->pos())) {
                    emit linkTapped(look.link->url);
                    return;
                }
                if (look.place && b.placeBox.contains(e->pos())) {
                    emit linkTapped(look.place->uri);
                    return;
                }
                if (look.wait && b.waitBox.contains(e->pos())) {
                    emit waitTapped(row);
                    return;
                }
                break;
            }
        }
        if (row && row->out() && (state_.looksFailed(*row) || row->failed)) {
            emit retryTapped(row);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void MessageList::contextMenuEvent(QContextMenuEvent* e) {
    const bool keys = e->reason() == QContextMenuEvent::Keyboard;
    MsgRef row;
    QPoint spot = e->globalPos();
    if (keys) {
        // The newest row in view, the menu under it.
        const int view = viewport()->height();
        for (std::size_t i = items_.size(); i-- > 0;) {
            if (items_[i].kind != Kind::row) continue;
            const QRect box = boxOf(items_[i].key);
            if (box.isEmpty() || box.top() > view) continue;
            if (box.bottom() < 0) break;
            row = items_[i].row;
            spot = viewport()->mapToGlobal(QPoint(box.left(), std::min(box.bottom(), view)));
            break;
        }
    } else {
        row = rowAt(viewport()->mapFromGlobal(e->globalPos()));
    }
    if (!row || row->burnt) return;
    e->accept();
    emit menuAsked(row, spot, keys);
}

void MessageList::wheelEvent(QWheelEvent* e) {
    ++landTurn_;
    QAbstractScrollArea::wheelEvent(e);
}

void MessageList::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menu);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void MessageList::mouseDoubleClickEvent(QMouseEvent* e) {
    MsgRef row = rowAt(e->pos());
    // While picking, the clicks of a double click each toggle (on release).
    if (selecting_) return;
    if (e->button() == Qt::LeftButton && row && row->msgUid && !row->burnt && !row->welcome &&
        !(row->out() && row->failed)) {
        emit heartAsked(row);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

}  // namespace zenfa
