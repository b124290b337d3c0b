// Running on in the tray with the window closed, and starting at sign-in:
// the one object that holds both settings after unlock. The tray setting and
// whether the still-running hint was given are kept in the vault entry
// "zenfa.run" (a JSON object; anything else reads as an empty one); the
// autostart setting lives only in the autostart entry.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QCoroTask>

#include "core/util/json.h"
#include "desktop/host/autostart.h"

class QSystemTrayIcon;
class QMenu;

namespace zenfa {

inline constexpr const char* kRunEntry = "zenfa.run";

// The tray icon's texts.
struct TrayWords {
    std::string open, quit, tip;
    std::optional<std::string> hint;
};
TrayWords trayWords(bool hint, bool locked);

// The tray icon itself. Tests replace it with one of their own.
class TrayPlace {
public:
    virtual ~TrayPlace() = default;
    // Whether the icon is shown now; none when that cannot be told.
    virtual std::optional<bool> shown() = 0;
    virtual void show(const TrayWords& words) = 0;
    virtual void hide() = 0;
};

// The system tray through QSystemTrayIcon: the menu opens the window or quits.
class SystemTray final : public TrayPlace {
public:
    SystemTray(std::function<void()> open, std::function<void()> quit);
    ~SystemTray() override;
    std::optional<bool> shown() override;
    void show(const TrayWords& words) override;
    void hide() override;
    // Shows the hint once as the icon's message.
    void showHint(const std::string& hint);

private:
    std::function<void()> open_, quit_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

class DesktopRun : public QObject {
    Q_OBJECT
public:
    using Read = std::function<std::optional<std::string>(const std::string&)>;
    using Write = std::function<QCoro::Task<void>(const std::string&, const std::string&)>;

    DesktopRun(std::shared_ptr<TrayPlace> tray, XdgStart start, Read read, Write write);

    bool trayOn() const;
    bool trayHinted() const;
    std::optional<bool> trayShown() const { return trayShown_; }
    std::optional<StartAnswer> startState() const { return startState_; }
    bool startRefused() const { return startRefused_; }

    QCoro::Task<void> begin();
    QCoro::Task<void> refresh();
    QCoro::Task<void> setTray(bool on);
    StartAnswer setStart(bool on);
    QCoro::Task<void> markHinted();
    // The tray words with the hint when it is still due.
    void sayTrayWords(bool locked = false);

    int settleDelayMs = 500;

signals:
    void changed();

private:
    Json kept() const;
    QCoro::Task<void> keep(const std::string& name, bool value);
    QCoro::Task<std::optional<bool>> settle();

    std::shared_ptr<TrayPlace> tray_;
    XdgStart start_;
    Read read_;
    Write write_;
    std::optional<bool> trayShown_;
    std::optional<StartAnswer> startState_;
    bool startRefused_ = false;
};

}  // namespace zenfa
