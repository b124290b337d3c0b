// The page shown instead of the unlock screen when the program will not run:
// the reason in one centred text, announced to screen readers, no control.
#pragma once

#include <QString>
#include <QWidget>

#include "desktop/start/folder_claim.h"

namespace zenfa {

QString desktopStopText(DesktopStop stop);

class DesktopStopPage : public QWidget {
public:
    explicit DesktopStopPage(DesktopStop stop, QWidget* parent = nullptr);
    DesktopStop stop() const { return stop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DesktopStop stop_;
};

}  // namespace zenfa
