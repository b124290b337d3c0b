// Painting of the chats list's entries: the chat, group and developer rows
// and the two section heads. Colours and texts are read at paint time.
#pragma once

#include <optional>
#include <vector>

#include <optional>
#include <string>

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
    std::optional<double> typingPhase;
    std::int64_t nowMs = 0;
};

inline constexpr int kChatRowPadV = 11;
inline constexpr int kGroupRowPadV = 10;
inline constexpr int kRowPadH = 16;

int chatRowHeight();
int groupRowHeight();
int groupsHeadHeight();
int chatsHeadHeight();

// The second line a chat row shows, as text (also what the row reads aloud).
std::string chatSecondLine(const ContactPreview& c);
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
void paintGroupsHead(QPainter& p, const QRectF& r, bool rtl, std::optional<HeadAction> pressed = std::nullopt);

}  // namespace zenfa::home
