#include "screens/chat/message_list.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/chat/chat_state.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

constexpr int kEndReach = 600;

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
}

std::uint64_t MessageList::signOf(const ChatMsg& m, bool lastInRun) const {
    std::uint64_t h = std::hash<std::string>{}(m.plaintext);
    h = mix(h, m.look);
    h = mix(h, (m.edited ? 1 : 0) | (m.failed ? 2 : 0) | (m.sending ? 4 : 0) | (m.parked ? 8 : 0) |
                   (m.heldBack ? 16 : 0) | (m.givenUp ? 32 : 0) | (lastInRun ? 64 : 0) | (m.delivered ? 128 : 0));
    for (const auto& [who, emoji] : m.reactions) h = mix(h, std::hash<std::string>{}(who + emoji));
    if (m.replyTo) h = mix(h, std::hash<std::string>{}(*m.replyTo));
    return h;
}

kit::BubbleLook MessageList::lookOf(const ChatMsg& m, bool lastInRun) const {
    kit::BubbleLook l;
    l.text = q(m.plaintext);
    l.out = m.out();
    l.lastInRun = lastInRun;
    l.edited = m.edited;
    l.editedWord = q(l10n().chatEdited());
    l.time = q(hourMinute(QDateTime::fromMSecsSinceEpoch(m.time)));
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
        } else {
            l.mark = kit::BubbleMark::sent;
            l.markLabel = QStringLiteral("Sent");
        }
    }
    std::map<std::string, int> counts;
    for (const auto& [who, emoji] : m.reactions) ++counts[emoji];
    for (const auto& [emoji, n] : counts) l.reactions << (n > 1 ? q(emoji) + QString::number(n) : q(emoji));
    if (m.replyTo) {
        if (MsgRef quoted = state_.byUid(*m.replyTo)) {
            l.quote = q(quoted->plaintext);
            l.quoteFrom = quoted->out() ? QStringLiteral("You") : q(state_.open().nickname.value_or(""));
        }
    }
    return l;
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
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ChatMsg& m = *rows[i];
        const QDate d = dayOf(m.time);
        if (i == 0 || d != lastDay) items_.push_back({Kind::day, nullptr, dayLabel(m.time), "day-" + d.toString(Qt::ISODate).toStdString()});
        lastDay = d;
        const std::string key = rowKey(m);
        if (unread && *unread == key) items_.push_back({Kind::unread, nullptr, q(l10n().chatNewMessages()), "unread"});
        bool lastInRun = true;
        if (i + 1 < rows.size()) {
            const ChatMsg& n = *rows[i + 1];
            lastInRun = n.direction != m.direction || dayOf(n.time) != d || n.time - m.time > 60'000;
        }
        items_.push_back({Kind::row, rows[i], {}, key, lastInRun, signOf(m, lastInRun)});
    }
    relayout();
    if (wasAtNewest || stickToNewest_) {
        toNewest();
    } else if (!anchor.empty()) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].key == anchor) {
                verticalScrollBar()->setValue(tops_[i] - anchorAt);
                break;
            }
    }
    viewport()->update();
}

int MessageList::heightOf(const Item& item) {
    if (item.kind != Kind::row) return kit::dividerHeight();
    const int width = viewport()->width();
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
    contentHeight_ = y + 8;
    const int view = viewport()->height();
    verticalScrollBar()->setPageStep(view);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - view));
}

void MessageList::toNewest() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    stickToNewest_ = true;
}

bool MessageList::atNewest() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 2; }
bool MessageList::nearNewest() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value() < kEndReach; }
bool MessageList::nearOldest() const { return verticalScrollBar()->value() < kEndReach; }

void MessageList::scrollContentsBy(int, int) {
    stickToNewest_ = atNewest();
    state_.setAtNewest(atNewest());
    state_.setNearNewest(nearNewest());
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
        case Kind::row: {
            const kit::BubbleLook look = lookOf(*item.row, item.lastInRun);
            kit::BubbleBox box = kit::measureBubble(look, width);
            box.box.translate(0, row.top());
            box.textBox.translate(0, row.top());
            if (!box.failBox.isEmpty()) box.failBox.translate(0, row.top());
            if (item.row->burnt) p.setOpacity(0.4);
            kit::paintBubble(p, look, box);
            p.setOpacity(1);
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
        if (items_[i].key == key && items_[i].kind == Kind::row) {
            kit::BubbleBox b = kit::measureBubble(lookOf(*items_[i].row, items_[i].lastInRun), viewport()->width());
            return b.box.translated(0, tops_[i] - verticalScrollBar()->value() + shift);
        }
    return {};
}

void MessageList::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        MsgRef row = rowAt(e->pos());
        if (row && row->out() && (state_.looksFailed(*row) || row->failed)) {
            emit retryTapped(row);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void MessageList::mouseDoubleClickEvent(QMouseEvent* e) {
    MsgRef row = rowAt(e->pos());
    if (e->button() == Qt::LeftButton && row && row->msgUid && !row->burnt && !row->welcome &&
        !(row->out() && row->failed)) {
        emit heartAsked(row);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

}  // namespace zenfa
