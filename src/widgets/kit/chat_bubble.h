// The message bubble of the conversation pages as a painter: measured once
// per width and painted into the row's box, so that a thread lays out and
// paints only the rows in view.
//
// An outgoing bubble sits at the end side in the accent colour, an incoming
// one at the start side in the incoming bubble colour; the last bubble of a
// run has a 4 px corner on its sender's side. Under the text: the meta row
// (time, "Edited", the status mark) and, for a send that looks failed, the
// failure line. Reactions sit as chips under the box.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

#include "widgets/kit/file_wait.h"
#include "widgets/kit/link_stubs.h"
#include "widgets/kit/press_scale.h"

class QPainter;

namespace zenfa::kit {

enum class BubbleMark { none, sending, waiting, sent, delivered, failed };

struct BubbleLook {
    QString text;
    bool out = false;
    bool lastInRun = true;
    bool edited = false;
    QString editedWord;   // "Edited" in the app language
    QString time;         // hour and minute
    BubbleMark mark = BubbleMark::none;
    QString markLabel;    // "Waiting to send", "Sent", ...
    QString deliveredWord;  // after the tick of the newest delivered own row; "" for none
    QString failLine;     // shown for a failed send; "" for none
    QStringList reactions;  // one chip per emoji, with its count when above 1
    QString quote;        // the quoted text of a reply, "" for none
    QString quoteFrom;    // who wrote the quoted text
    bool flash = false;   // just landed on: a wash of the accent over the bubble
    bool hit = false;     // a match of the in-chat find: an accent ring
    // Under the text: the stub of its first web link and of its first map place.
    std::optional<LinkStubLook> link;
    std::optional<PlaceStubLook> place;
    // Under the meta row: the tag of a row that came through the developer chat ("" for none).
    QString viaTag;
    // Over the text: the card of a received file that is not here yet.
    std::optional<WaitCardLook> wait;
};

// Geometry of one bubble in a row of `rowWidth`.
struct BubbleBox {
    QRect box;        // the filled bubble
    QRect textBox;    // the words
    QRect failBox;    // the failure line, empty without one
    QRect linkBox;    // the link stub, empty without one
    QRect placeBox;   // the place stub, empty without one
    QRect waitBox;    // the waiting file's card, empty without one
    QRect viaBox;     // the developer chat's tag, empty without one
    int height = 0;   // the whole row, spacing and chips included
};

inline constexpr int kBubbleRadius = 14;
inline constexpr int kBubbleRunCorner = 4;
inline constexpr double kBubbleMaxShare = 0.78;

BubbleBox measureBubble(const BubbleLook& look, int rowWidth);
void paintBubble(QPainter& p, const BubbleLook& look, const BubbleBox& box);

// A divider across the thread: a day chip or the unread line.
int dividerHeight();
void paintDayChip(QPainter& p, const QRect& row, const QString& text);
void paintUnreadLine(QPainter& p, const QRect& row, const QString& text);

}  // namespace zenfa::kit


namespace zenfa::kit {

// A round button of the composer and the chat head: an icon on the accent
// (`filled`) or on nothing. Without an action it shows the "not yet" state:
// dimmed, its tip saying so, and a press does nothing.
class ChatRoundButton : public PressScale {
public:
    ChatRoundButton(QStringList icon, bool filled, int size, Action tap = {}, QWidget* parent = nullptr);
    void setAction(Action tap);
    void setNotYet(const QString& tip);
    bool notYet() const { return !action_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintContent(QPainter& p) override;

private:
    QStringList icon_;
    bool filled_;
    int size_;
    Action action_;
};

namespace icons {
const QStringList& sendArrow();
const QStringList& attachPlus();
}  // namespace icons

}  // namespace zenfa::kit
