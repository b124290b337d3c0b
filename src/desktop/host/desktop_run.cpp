#include "desktop/host/desktop_run.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <qcorotimer.h>

#include "l10n/l10n.h"

namespace zenfa {

namespace {
std::string text(std::string_view t) { return std::string(t); }
}  // namespace

TrayWords trayWords(bool hint, bool locked) {
    const auto& t = l10n();
    TrayWords words{text(t.desktopLockOpen()), text(t.desktopTrayQuit()),
                    text(locked ? t.desktopTrayLockedTip() : t.desktopTrayTip()), std::nullopt};
    if (hint) words.hint = text(t.desktopTrayStillRunning());
    return words;
}

SystemTray::SystemTray(std::function<void()> open, std::function<void()> quit)
    : open_(std::move(open)), quit_(std::move(quit)) {}

SystemTray::~SystemTray() = default;

std::optional<bool> SystemTray::shown() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    return icon_ && icon_->isVisible();
}

void SystemTray::show(const TrayWords& words) {
    if (!icon_) {
        menu_ = std::make_unique<QMenu>();
        icon_ = std::make_unique<QSystemTrayIcon>(QIcon::fromTheme(QStringLiteral("zenfa")));
        icon_->setContextMenu(menu_.get());
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(), [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger && open_) open_();
        });
    }
    menu_->clear();
    QObject::connect(menu_->addAction(QString::fromStdString(words.open)), &QAction::triggered, menu_.get(), [this] {
        if (open_) open_();
    });
    QObject::connect(menu_->addAction(QString::fromStdString(words.quit)), &QAction::triggered, menu_.get(), [this] {
        if (quit_) quit_();
    });
    icon_->setToolTip(QString::fromStdString(words.tip));
    icon_->show();
}

void SystemTray::hide() {
    if (icon_) icon_->hide();
}

void SystemTray::showHint(const std::string& hint) {
    if (icon_ && icon_->isVisible()) icon_->showMessage(QStringLiteral("Zenfa"), QString::fromStdString(hint));
}

DesktopRun::DesktopRun(std::shared_ptr<TrayPlace> tray, XdgStart start, Read read, Write write)
    : tray_(std::move(tray)), start_(std::move(start)), read_(std::move(read)), write_(std::move(write)) {}

Json DesktopRun::kept() const {
    std::optional<std::string> value;
    try {
        value = read_(kRunEntry);
    } catch (...) {
    }
    if (!value) return Json::object();
    return parseJsonObject(*value).value_or(Json::object());
}

QCoro::Task<void> DesktopRun::keep(const std::string& name, bool value) {
    Json all = kept();
    all[name] = value;
    co_await write_(kRunEntry, dumpJson(all));
}

bool DesktopRun::trayOn() const {
    const Json all = kept();
    return !(all.contains("tray") && all["tray"].is_boolean() && !all["tray"].get<bool>());
}

bool DesktopRun::trayHinted() const {
    const Json all = kept();
    return all.contains("hinted") && all["hinted"].is_boolean() && all["hinted"].get<bool>();
}

void DesktopRun::sayTrayWords(bool locked) {
    try {
        tray_->show(trayWords(!locked && !trayHinted(), locked));
    } catch (...) {
    }
}

QCoro::Task<std::optional<bool>> DesktopRun::settle() {
    std::optional<bool> first = tray_->shown();
    if (first != false) co_return first;
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(settleDelayMs);
    co_await wait;
    if (!trayOn()) co_return std::nullopt;
    co_return tray_->shown();
}

QCoro::Task<void> DesktopRun::refresh() {
    trayShown_ = trayOn() ? tray_->shown() : std::nullopt;
    try {
        startState_ = start_.read();
    } catch (...) {
        startState_ = StartAnswer::off;
    }
    emit changed();
    co_return;
}

QCoro::Task<void> DesktopRun::begin() {
    try {
        start_.mend();
    } catch (...) {
    }
    if (!trayOn()) {
        co_await refresh();
        co_return;
    }
    sayTrayWords(false);
    co_await refresh();
    if (trayShown_ == false) {
        trayShown_ = co_await settle();
        emit changed();
    }
}

QCoro::Task<void> DesktopRun::setTray(bool on) {
    if (on == trayOn()) co_return;
    co_await keep("tray", on);
    emit changed();
    if (on) {
        sayTrayWords(false);
        trayShown_ = co_await settle();
    } else {
        try {
            tray_->hide();
        } catch (...) {
        }
        trayShown_ = std::nullopt;
    }
    emit changed();
}

StartAnswer DesktopRun::setStart(bool on) {
    StartAnswer answer = StartAnswer::refused;
    try {
        answer = start_.set(on);
    } catch (...) {
        answer = StartAnswer::refused;
    }
    startRefused_ = answer == StartAnswer::refused;
    if (startRefused_) {
        try {
            startState_ = start_.read();
        } catch (...) {
            startState_ = StartAnswer::off;
        }
    } else {
        startState_ = answer;
    }
    emit changed();
    return answer;
}

QCoro::Task<void> DesktopRun::markHinted() {
    try {
        co_await keep("hinted", true);
    } catch (...) {
    }
}

}  // namespace zenfa
