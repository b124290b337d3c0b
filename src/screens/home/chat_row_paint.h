// Painting of the chats list's entries: the chat, group and developer rows
// and the two section heads. Colours and texts are read at paint time.
#pragma once

#include <optional>
#include <vector>

#include <optional>
#include <string>

#include <QColor>
#include <QRectF>

#include "screens/home/chat_order.h"

class QPainter;

namespace zenfa::home {

// What a row shows besides its line.
struct RowExtras {
    std::optional<std::string> draft;  // the draft text when one shows
    bool typing = false;
    bool queued = false;  // "Queued" instead of the time
    bool open = false;    // the chat the right pane shows
    bool current = false; // the keyboard's row
    bool rtl = false;
    bool roomFull = false;  // a room being joined was found full
    std::optional<double> typingPhase;
    std::int64_t nowMs = 0;
};

inline constexpr int kChatRowPadV = 11;
inline constexpr int kGroupRowPadV = 10;
inline constexpr int kRowPadH = 16;

int chatRowHeight();
int groupRowHeight();
// With a room that just expired, the heading holds its line under the title.
int groupsHeadHeight(bool expiredLine = false);
int chatsHeadHeight();

// The second line a chat row shows, as text (also what the row reads aloud).
std::string chatSecondLine(const ContactPreview& c);
// The second line of a room: its join state while joining ("Room full",
// "Waiting to join" for 120 s from the join, then "Not answering"), else the
// time left to its expiry ("Expired" once past); none for a plain group or
// an ended one.
struct RoomLine {
    std::string text;
    QColor color;
};
std::optional<RoomLine> roomLine(const GroupPreview& g, std::int64_t now, bool full);
// When a room's line next changes: 60 s while more than 4 whole minutes are
// left, else 1 s; the end of the join wait; none when nothing will change.
std::optional<std::int64_t> roomLineTick(const GroupPreview& g, std::int64_t now);
// The status text at the end of a chat row's first line.
std::string chatStatus(const ContactPreview& c, const RowExtras& x);

void paintChatRow(QPainter& p, const QRectF& r, const ContactPreview& c, const RowExtras& x);
void paintGroupRow(QPainter& p, const QRectF& r, const GroupPreview& g, const RowExtras& x);
void paintDevRow(QPainter& p, const QRectF& r, const DevLine& d, const RowExtras& x);
void paintSectionHead(QPainter& p, const QRectF& r, const QString& title, double topGap, bool rtl);

// The groups heading's two actions, "Room" and "New", as pills at its end.
enum class HeadAction { room, newGroup };
struct HeadPill {
    HeadAction action;
    QRectF rect;
};
std::vector<HeadPill> groupsHeadPills(const QRectF& head, bool rtl);
// The groups heading: its title and the two pills (the pressed one shrunk).
// The pills sit in the top 40 pixels; under them "<name> · room expired" when a room just expired.
void paintGroupsHead(QPainter& p, const QRectF& r, bool rtl, std::optional<HeadAction> pressed = std::nullopt,
                     const std::optional<std::string>& expiredRoom = std::nullopt);

}  // namespace zenfa::home
