// The chats list of the home: the pinned developer chat, the groups head and
// groups, then the "Chats" head and the one-to-one chats (drafts lifting
// them, the unpinned developer chat at its slot). A model with a painting
// delegate, so only the rows in view are laid out and painted; row heights
// are cached per width, and a new input changes only the rows whose look
// changed (moves, inserts and removals are told to the view as such).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

class QTouchEvent;
class QMimeData;

#include "screens/home/chat_order.h"
#include "screens/home/chat_row_paint.h"
#include "screens/home/row_set.h"
#include "widgets/kit/row_anchors.h"
#include "widgets/kit/swipe_actions.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::home {

// What the rows read of state parts that live elsewhere. Unset: no drafts,
// nobody typing, nothing queued, the link up, the system clock.
struct HomeFeeds {
    std::function<std::map<std::string, std::int64_t>()> draftTimes;        // row key to draft time
    std::function<std::optional<std::string>(const std::string&)> draftText;  // by row key
    std::function<bool(const std::string& chatId)> typing;
    std::function<std::int64_t(const std::string& chatId)> queued;
    std::function<bool()> linkUp;
    std::function<std::int64_t()> nowMs;
    std::function<bool(const std::string& group)> roomFull;  // a joined room said it is full
};
HomeFeeds& homeFeeds();

// Set once the first rows of this run have played their entrance; later
// lists and rows show as they are. Tests clear it.
bool& listEntered();

enum class EntryKind { row, groupsHead, chatsHead };

// Rows are shared between the row sets and the model, never copied.
using ItemPtr = std::shared_ptr<const ChatItem>;

struct ListEntry {
    std::string key;
    EntryKind kind = EntryKind::row;
    ItemPtr item;  // none for a head
    bool leaving = false;
    // What the row paints besides its line (time, draft, marks); a change of
    // it or of the row object repaints the entry.
    std::string look;
};

class ChatListModel : public QAbstractListModel {
public:
    enum Role { KeyRole = Qt::UserRole + 1, PageIdRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Turns the entries into `next`, telling the view each removal, move and
    // insertion, and a change only for entries whose look differs.
    void apply(std::vector<ListEntry> next);
    const ListEntry& entry(int row) const { return entries_[std::size_t(row)]; }
    int rowOf(const std::string& key) const;
    int size() const { return int(entries_.size()); }

private:
    std::vector<ListEntry> entries_;
};

class ChatRowDelegate : public QStyledItemDelegate {
public:
    explicit ChatRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The full height of an entry kind at a width (cached per width).
    int fullHeight(EntryKind kind, const ListEntry* entry, int width) const;
    void forgetHeights() { heights_.clear(); }
    // Height factor and opacity of an entry that grows in or folds away.
    std::function<std::pair<double, double>(const std::string& key)> shape;
    // How often each entry was painted (tests).
    mutable std::map<std::string, int> paints;
    // Current value of the typing dots' cycle, none when still.
    std::function<std::optional<double>()> typingPhase;
    // The row being swiped is drawn moved over its revealed action.
    const kit::SwipeTracker* swipe = nullptr;
    // How far a row that changed place is still drawn from its new place.
    std::function<double(const std::string& key)> glide;
    // Opacity factor and lift of an entry that plays the first rows' entrance.
    std::function<std::pair<double, double>(int row)> enter;
    // The groups heading's pill under a press, none when none is.
    std::optional<HeadAction> pressedPill;
    // The accent rim of a row that files hover over: its opacity, 0 for none.
    std::function<double(const std::string& key)> dropRim;
    // The room named under the groups heading.
    std::optional<std::string> expiredRoom;

private:
    mutable std::map<std::pair<int, int>, int> heights_;  // (kind, width) to height
};

class ChatsList : public QListView {
public:
    struct Actions {
        std::function<void(const std::string& peer)> openChat;
        std::function<void(const std::string& group)> openGroup;
        std::function<void(const std::string& dev)> openDev;
        std::function<void(const ChatItem& item, QPoint global)> menu;
        // The swipe actions of a row; unset or without actions, the row does not swipe.
        std::function<kit::SwipeActions(const ChatItem& item)> swipes;
        // The groups heading's "New" and "Room".
        std::function<void()> newGroup, newRoom;
        // A pull on a touch screen past 72 pixels above the top.
        std::function<void()> pullSearch;
    };

    explicit ChatsList(Actions actions, QWidget* parent = nullptr);
    ~ChatsList() override;

    // New lines from the state: the unarchived contacts, the groups, and the
    // developer row (none when absent or archived). Quiet while locked.
    void setLines(std::vector<ContactPreview> contacts, std::vector<GroupPreview> groups, std::optional<DevLine> dev,
                  bool quiet);
    // The drafts were read again: only the chat rows are put in their new order.
    void draftsMoved(bool quiet);
    // Without heads the list is one plain run of rows (the archived page).
    void setHeads(bool heads) { heads_ = heads; }
    // Something a row shows besides its line changed (typing, time, queue, open chat).
    void refreshLooks();
    // The room that just expired, named under the groups heading; none to take the line away.
    void setExpiredRoom(std::optional<std::string> name);
    const std::optional<std::string>& expiredRoom() const { return expired_; }

    ChatListModel& listModel() { return model_; }
    ChatRowDelegate& rowDelegate() { return *delegate_; }
    const RowSet<ItemPtr>& chatSet() const { return chats_; }
    bool hasRows() const { return !chats_.rows().empty() || !groups_.rows().empty(); }

    void openAt(int row);
    void menuAt(int row, std::optional<QPoint> global = std::nullopt);
    const kit::SwipeTracker& swipe() const { return swipe_; }
    // The row that files are being dragged over, and its rim's opacity.
    const std::optional<std::string>& dropTarget() const { return dropKey_; }
    double dropRimOpacity() const { return dropRim_.value(); }
    // The rows in view, registered under their keys (refreshed before each hold).
    const kit::RowAnchors& anchors() const { return anchors_; }
    // A row that changed place glides from where it was shown to its new
    // place (300 ms on the app curve): its vertical shift now, 0 at rest.
    double glideOf(const std::string& key) const;
    // The first rows' entrance: an entry's opacity factor (1 at rest) and its lift in pixels.
    std::pair<double, double> enterOf(int row) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // On the computer a chat or group row takes files dropped on it.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    void rebuild();
    // The chat rows in draft order, keeping the row of every unchanged line.
    std::vector<ItemPtr> chatItems() const;
    std::string lookOf(const ChatItem& item, bool leaving) const;
    void animate(const std::string& key, bool leaving);
    void keepTyping();
    // Away from the top, the row at the top of the view keeps its place while rows above it change.
    void holdView();
    void refreshAnchors();
    // The groups heading's pill at a point of the view, none elsewhere.
    std::optional<HeadAction> pillAt(QPoint at) const;
    void runPill(HeadAction pill);
    // The rows in view: key to (row, top in the view).
    std::unordered_map<std::string, std::pair<int, int>> shownPlaces();
    void glideMoved(const std::unordered_map<std::string, std::pair<int, int>>& before);
    // A finger on a touch screen: a tap opens, a sideways drag swipes the row,
    // any other drag scrolls, a still hold opens the row's menu.
    bool touch(QTouchEvent& e);
    void scrollByFinger(double dy);
    class Scroll;
    friend class Scroll;

    Actions actions_;
    ChatListModel model_;
    ChatRowDelegate* delegate_;
    RowSet<ItemPtr> top_, groups_, chats_;
    std::vector<ContactPreview> contacts_;
    std::optional<DevLine> dev_;
    std::map<std::string, std::unique_ptr<motion::Motion>> grow_, fold_;
    struct Glide {
        double offset = 0;  // where it was, from its new place, in pixels
        std::unique_ptr<motion::Motion> t;
    };
    std::map<std::string, Glide> glides_;
    motion::Motion typingCycle_{0.0};
    std::optional<std::int64_t> enterAt_;  // when the first rows' entrance began
    motion::Motion enter_{1.0};
    bool heads_ = true;
    std::optional<std::string> expired_;
    kit::SwipeTracker swipe_;
    QTimer* swipeIdle_;  // lets go of a trackpad swipe whose device sends no end
    struct Finger {
        enum class Mode { none, undecided, swiping, scrolling, held } mode = Mode::none;
        QPointF start, last;
        double pulled = 0;   // how far the finger pulled the list down past its top
        bool pullFired = false;
    } finger_;
    QTimer* hold_;  // a finger that stays still this long opens the row's menu
    QTimer* roomTick_;  // the next change of a room's countdown or join line
    void armRoomTick();
    // The row under a drag that carries files, none elsewhere.
    std::optional<std::string> dropRowAt(QPoint at, const QMimeData* data) const;
    void hoverDrop(std::optional<std::string> key);
    std::optional<std::string> dropKey_;
    motion::Motion dropRim_{0.0};
    kit::RowAnchors anchors_;
    std::unique_ptr<kit::AnchorScroll> scroll_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::home
