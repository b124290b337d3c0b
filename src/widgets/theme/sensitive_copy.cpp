// Sensitive copies and taking them back.
#include "widgets/theme/sensitive_copy.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/runtime/channels.h"
#include "core/runtime/trace.h"

namespace zenfa {
namespace {

const std::string kPlatform = "vesk/platform";

std::function<bool()> gGoesWithLock;
std::optional<QString> gOurClip;
bool gOurClipGoesWithLock = false;
// Never destroyed: a timer torn down at exit would reach a clock already gone.
Timer& clipTimer() {
    static Timer* const timer = new Timer();
    return *timer;
}

bool goesWithLockNow() { return gGoesWithLock && gGoesWithLock(); }

// The platform's answer, or nothing when no one answered or the call failed.
std::optional<Json> askPlatform(const std::string& method, const Json& arguments) {
    try {
        return ChannelRegistry::instance().invoke(kPlatform, method, arguments);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void forgetIf(const QString& text) {
    if (gOurClip && *gOurClip == text) gOurClip.reset();
}

void clearIfOurs(const QString& text, bool any, bool force) {
    const std::optional<Json> answer =
        askPlatform("clearClip", Json{{"text", text.toStdString()}, {"force", force}, {"any", any}});
    if (answer && answer->is_boolean()) {
        // True or false: the platform handled it.
        forgetIf(text);
        return;
    }
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) throw std::runtime_error("no clipboard");
        const QString held = clipboard->text();
        if (any || held == text || (force && held.isEmpty())) clipboard->setText(QString());
        forgetIf(text);
    } catch (const std::exception& e) {
        trace("clipboard: not cleared (" + exceptionTypeName(e) + ")");
    }
}

}  // namespace

void setClipGoesWithLock(std::function<bool()> test) { gGoesWithLock = std::move(test); }

void copySensitive(const QString& text, bool kept) {
    const std::optional<Json> answer = askPlatform("copySensitive", Json{{"text", text.toStdString()}});
    const bool hostCopied = answer && answer->is_boolean() && answer->get<bool>();
    if (!hostCopied) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    }
    gOurClip = text;
    gOurClipGoesWithLock = goesWithLockNow();
    clipTimer().stop();
    if (!kept) {
        clipTimer().start(kSensitiveClipLife, false, [text] { clearIfOurs(text, false, false); });
    }
}

void dropOurClip(DropClip how) {
    const bool wipe = how.wipe || how.all;
    if (!wipe && !(gOurClip && (!how.quietOnly || gOurClipGoesWithLock))) return;
    clipTimer().stop();
    const QString text = gOurClip.value_or(QString());
    clearIfOurs(text, wipe, wipe || gOurClipGoesWithLock);
    if (wipe) gOurClip.reset();
}

void dropLabelledClip() { askPlatform("clearOurClip", Json::object()); }

std::optional<QString> ourClip() { return gOurClip; }
bool ourClipGoesWithLock() { return gOurClipGoesWithLock; }
bool ourClipTimerPending() { return clipTimer().isActive(); }

}  // namespace zenfa
