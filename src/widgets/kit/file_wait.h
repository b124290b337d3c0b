// The card of a received file that is not here yet, as a painter for the
// bubbles: a round mark of the wait (a download glyph while the file is
// offered, a pause glyph and a ring of the fetched share while it comes, a
// play glyph and the ring while it is paused), the file's name and a status
// line under it. Without a name the card is a box of its own.
#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QRectF;

namespace zenfa::kit {

enum class WaitMarkState { asks, coming, paused };

struct WaitCardLook {
    QString name;  // "" without a name: the card then stands boxed, titled by `fallback`
    QString fallback;
    QString line;
    WaitMarkState state = WaitMarkState::asks;
    double share = 0;  // 0 to 1
};

inline constexpr int kWaitMark = 42;
inline constexpr int kWaitCardMost = 260;

// The mark in `box` (its side is the mark's diameter). The ring shows at
// least 3 % once the file is on its way.
void paintFileWaitMark(QPainter& p, const QRectF& box, WaitMarkState state, double share);
// The drawn share of the ring: none while offered, else the share clamped to 0.03 to 1.
double waitRingShare(WaitMarkState state, double share);
// The card's size at most `maxWidth` wide (and never above 260).
QSize measureWaitCard(const WaitCardLook& look, int maxWidth);
void paintWaitCard(QPainter& p, const QRect& box, const WaitCardLook& look);

}  // namespace zenfa::kit
