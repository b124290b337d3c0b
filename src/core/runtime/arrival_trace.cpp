#include "core/runtime/arrival_trace.h"

#include <algorithm>
#include <cctype>

namespace zenfa {

std::string arrivalTraceLine(const ArrivalTraceFacts& f) {
    const bool blank = std::all_of(f.text.begin(), f.text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    const char* kind = f.sticker ? "sticker"
                       : f.poll  ? "poll"
                       : f.media ? "media"
                       : f.file  ? "file"
                       : !blank  ? "text"
                                 : "empty";
    const char* origin = f.inGroup ? "group" : f.fromAccepted ? "accepted" : "request";
    const char* toast = f.chatOnScreen ? "chat on screen" : f.toastShown ? "toast" : "no toast";
    return std::string("message in: ") + kind + ", " + origin + ", " + toast;
}

}  // namespace zenfa
