// The plain pages of the root: the line shown while the state boots, the
// boot-failure page, the splash held while Tor starts, and the page that
// stands where a screen of the program is still to come.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

namespace zenfa {

class AppState;

namespace kit {
class KitText;
}

// One centred line in the monospaced face at 11 on the surface colour.
class CentredLinePage : public QWidget {
    Q_OBJECT
public:
    explicit CentredLinePage(const QString& line, QWidget* parent = nullptr);
    void setLine(const QString& line);
    QString line() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::KitText* text_;
};

// Stands where a screen is still to come: its title, and "not yet".
class NotYetPage : public QWidget {
    Q_OBJECT
public:
    explicit NotYetPage(const QString& title, QWidget* parent = nullptr);
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
};

// What the boot failure offers besides trying again. With `reopen` set the
// page takes its key-storage form: closing and reopening is the main choice
// and neither restoring nor starting fresh is offered.
struct BootFailedChoices {
    std::function<void()> retry;
    std::function<void()> reopen;
    std::function<void()> restore;
    std::function<void()> startFresh;  // asked for only after two confirmations
};

// The boot failure: the title, a line on what failed, the error text and the
// choices.
class BootFailedPage : public QWidget {
    Q_OBJECT
public:
    BootFailedPage(const QString& error, BootFailedChoices choices, QWidget* parent = nullptr);
    const QString& error() const { return error_; }
    bool offersReopen() const { return bool(choices_.reopen); }
    void retry() { if (choices_.retry) choices_.retry(); }
    // The two confirmations of starting fresh; the second one's yes starts it.
    void askStartFresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString error_;
    BootFailedChoices choices_;
};

// The splash while the state boots and Tor starts: the boot line, and while
// the first-run bridge question is open, the button that connects.
class BootSplashPage : public QWidget {
    Q_OBJECT
public:
    explicit BootSplashPage(AppState& state, QWidget* parent = nullptr);
    void sync();
    QString line() const;
    bool asksFirstRun() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppState& state_;
    kit::KitText* text_;
    QWidget* connect_;
};

}  // namespace zenfa
