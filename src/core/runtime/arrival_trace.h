// The one-line trace summary of an arriving message: what it is, where it
// came from and whether it was shown. Built only while tracing; it names the
// kind of the content, never the content.
#pragma once

#include <string>

namespace zenfa {

struct ArrivalTraceFacts {
    bool sticker = false;
    bool poll = false;
    bool media = false;
    bool file = false;
    std::string text;  // the message's text, looked at only for being blank
    bool inGroup = false;
    bool fromAccepted = false;
    bool chatOnScreen = false;
    bool toastShown = false;  // false when muted or otherwise not shown
};

// "message in: <kind>, <origin>, <toast>".
std::string arrivalTraceLine(const ArrivalTraceFacts& facts);

}  // namespace zenfa
