// The stubs under a message's text: the domain of its first web link (with
// the title of the preview its sender attached, and whose device fetched it),
// and its first map place (a pin, the label, the coordinates). Painters, so
// that a thread draws them inside its bubbles; the bubble measures them.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace zenfa::kit {

struct LinkStubLook {
    QString url;     // what a tap opens
    QString domain;
    QString title;   // "" without an attached preview
    QString note;    // "Fetched over Tor · by ..." when the sender's device fetched it, else ""
    bool mine = false;  // on an own bubble, in the accent's text colour
};

struct PlaceStubLook {
    QString uri;     // the geo link a tap opens
    QString label;   // the place's label, else the word for a location
    bool labelled = false;  // a real label (its direction follows its script)
    QString coords;
    bool mine = false;
};

int linkStubHeight(const LinkStubLook& look, int width);
void paintLinkStub(QPainter& p, const QRect& box, const LinkStubLook& look);
int placeStubHeight(const PlaceStubLook& look, int width);
void paintPlaceStub(QPainter& p, const QRect& box, const PlaceStubLook& look);
// The narrowest a bubble with a stub gets.
inline constexpr int kStubMinWidth = 180;
inline constexpr int kStubGap = 6;

namespace icons {
const QStringList& link();
const QStringList& locationPin();
}  // namespace icons

}  // namespace zenfa::kit
