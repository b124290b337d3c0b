// The colours of the Tor status ring: they carry the link state.
#pragma once

#include <QColor>

#include "app/state/link_view.h"

namespace zenfa {

struct RingPalette {
    QColor text2, text3;
    static RingPalette light() { return {QColor(0x6B6358), QColor(0x554E44)}; }
    static RingPalette dark() { return {QColor(0xC8BFB2), QColor(0xA79E92)}; }
};

struct RingColours {
    QColor mark;  // ring and dot
    QColor text;  // the status text
};

RingColours ringColours(LinkKind kind, bool dark, const RingPalette& palette);

// The ring pulses while Tor is connecting or climbing, and while it waits for
// relays before Tor was ready once in this run.
bool ringPulses(const LinkView& view);

// Easing curves of the ring's motion.
double easeOutCubic(double t);
double easeInCubic(double t);

}  // namespace zenfa
