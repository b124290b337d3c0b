// Dismisses every sheet still up over a window, so that their waits end
// before the window goes.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "support/event_loop.h"
#include "widgets/kit/sheet.h"

namespace zenfa::test {

inline void closeSheets(QWidget& window) {
    for (auto* sheet : window.findChildren<kit::VeskSheet*>())
        if (!sheet->closing()) sheet->dismiss();
    spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChildren<kit::VeskSheet*>().isEmpty();
    });
}

}  // namespace zenfa::test
