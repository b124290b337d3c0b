// The thread of a conversation page: a reversed list (offset 0 is the
// newest end) that lays out and paints only the rows in view. Each row's
// height is measured once per width and kept until the row's drawing
// changes, so an arrival, an edit or a reaction measures only its own row.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>

#include "app/chat/chat_msg.h"
#include "core/util/place_link.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/thread_lines.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

class ChatState;
class QuoteLookup;

class MessageList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MessageList(ChatState& state, QWidget* parent = nullptr);

    // The rows of the state changed: build the items again.
    void rowsMoved();
    void toNewest();
    bool atNewest() const;
    // Near an end: within 600 px.
    bool nearNewest() const;
    bool nearOldest() const;
    // Rows measured since the list was made (a new width measures all again).
    int measured() const { return measured_; }
    // The item under a point of the viewport: its row, or none.
    MsgRef rowAt(const QPoint& p) const;
    // The box of a row in viewport coordinates (empty when not laid out or not in view).
    QRect boxOf(const std::string& key) const;
    // How the bubble of a row looks; the page's rules for marks and lines.
    kit::BubbleLook lookOf(const ChatMsg& m, bool lastInRun) const;
    // Centres the row of that key and flashes it; a row that drifts out of
    // the middle band within the next moments is centred again (twice at most).
    bool landOn(const std::string& key, int again = 2, bool ring = true);
    // Whether the row's centre lies within half a view of the view's centre.
    bool rowInView(const std::string& key) const;
    // Distance in pixels from the newest end.
    int fromNewest() const;
    // How far the burn of a leaving row has gone (0 to 1), none while it is
    // not burning; and whether it burns with embers (not under reduced motion).
    std::optional<double> burnOf(const std::string& key) const;
    bool burnsWithEmbers(const std::string& key) const;
    // The keys of the told lines in thread order ("pq-line", "heal-line-...", "heal-paused").
    std::vector<std::string> lineKeys() const;
    // The button back to the newest end (shown away from it, with the count of
    // rows that came in below).
    QWidget* toNewestButton() const { return toNewest_; }
    // Where quoted rows are found (else only among the held rows).
    void setQuotes(QuoteLookup* quotes) { quotes_ = quotes; }
    // Extra room at the newest end (under the earlier chip); a list at its
    // newest end stays there as the room changes, one read further up stays still.
    void setBottomRoom(int room);
    int bottomRoom() const { return bottomRoom_; }

signals:
    void retryTapped(MsgRef row);
    // A click on the card of a file that is not here yet.
    void waitTapped(MsgRef row);
    // A click on a row's link or place stub: the address to open outside.
    void linkTapped(QString url);
    // A click on a row while messages are picked: its pick toggles.
    void pickAsked(MsgRef row);
    // A double click on a bubble: the heart reaction.
    void heartAsked(MsgRef row);
    void nearOldestReached();
    void nearNewestReached();
    // The jump-to-newest button was pressed.
    void toNewestAsked();
    // The message menu of a row: at the pointer, or under the row from the keyboard.
    void menuAsked(MsgRef row, QPoint globalSpot, bool fromKeys);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    enum class Kind { row, day, unread, line };
    struct Item {
        Kind kind;
        MsgRef row;
        QString text;
        std::string key;
        bool lastInRun = true;
        std::uint64_t sign = 0;  // what the drawing depends on
        kit::ThreadLineIcon icon = kit::ThreadLineIcon::shield;
    };
    // The lines told between the rows (heals, the post-quantum restart), by moment.
    struct Told {
        std::int64_t at;
        QString text;
        std::string key;
        kit::ThreadLineIcon icon;
    };
    std::vector<Told> toldLines() const;
    struct Kept {
        std::uint64_t sign = 0;
        int width = 0;
        int height = 0;
    };
    int heightOf(const Item& item);
    void relayout();
    void watchEnds();
    void placeButton();
    int indexOf(const std::string& key) const;
    std::uint64_t signOf(const ChatMsg& m, bool lastInRun) const;
    // Starts the burn of each leaving row once and forgets those gone.
    void followBurns();
    // Eases each row's pick mark towards its pick (180 ms).
    void followPicks();
    // While picking, each row's bubble sits after the pick mark.
    int bubbleShift() const;
    kit::BubbleBox bubbleAt(const Item& item, int top) const;

    // A row that burns while watched: eaten from the bottom up over 520 ms
    // (a 160 ms fade under reduced motion), started when first drawn burning.
    struct Burn {
        std::unique_ptr<motion::Motion> t;
        bool embers = true;
    };
    std::map<std::string, Burn> burns_;
    std::map<std::string, std::unique_ptr<motion::Motion>> picks_;
    // The first web link and map place of each row's text, read once per text.
    struct Words {
        bool read = false;
        std::string text;
        std::optional<std::string> url;
        std::optional<Place> place;
    };
    const Words& wordsOf(const ChatMsg& m) const;
    mutable std::map<std::string, Words> words_;
    bool selecting_ = false;

    ChatState& state_;
    std::vector<Item> items_;    // oldest first
    std::vector<int> tops_;      // top of each item in content coordinates
    int contentHeight_ = 0;
    std::map<std::string, Kept> kept_;
    int measured_ = 0;
    bool stickToNewest_ = true;
    QWidget* toNewest_ = nullptr;
    // Moves since the last landing; its later checks give way to any move.
    std::uint64_t landTurn_ = 0;
    QString belowCount_;
    QuoteLookup* quotes_ = nullptr;
    int bottomRoom_ = 0;
};

}  // namespace zenfa
