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

// The boot failure: the title, the error text, a retry and, when the key
// store did not answer, the reopen hint.
class BootFailedPage : public QWidget {
    Q_OBJECT
public:
    BootFailedPage(const QString& error, bool keyStoreStuck, std::function<void()> retry, QWidget* parent = nullptr);
    const QString& error() const { return error_; }
    bool offersReopen() const { return reopen_; }
    void retry() { if (retry_) retry_(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString error_;
    bool reopen_;
    std::function<void()> retry_;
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
