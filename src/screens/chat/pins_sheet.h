// The sheet of a chat's pinned messages: a card per pin (who, when, a line
// of what it says) that jumps to the message, with an unpin button; the list
// is read again after each unpin.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QString>

class QWidget;

namespace zenfa {

namespace kit {
class VeskSheet;
}

struct PinEntry {
    std::string uid;
    QString from;      // "You" for own rows, else the chat's name
    std::int64_t at = 0;
    QString preview;   // the line the card shows
};

struct PinsSheetActions {
    std::function<QCoro::Task<std::vector<PinEntry>>()> load;
    std::function<void(const std::string& uid)> jump;
    std::function<QCoro::Task<>(std::string uid)> unpin;
};

kit::VeskSheet* showPinsSheet(QWidget* from, PinsSheetActions actions);

}  // namespace zenfa
