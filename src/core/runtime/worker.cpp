#include "core/runtime/worker.h"

#include <mutex>

#include <QMetaObject>

namespace zenfa::detail {

namespace {
// The application that answers are posted to, cleared under the lock as soon
// as that application starts to go away: a worker that ends during shutdown
// must not post into a half-destroyed event loop.
std::mutex postMutex;
QCoreApplication* answeringApp = nullptr;

void applicationGoing() {
    std::lock_guard lock(postMutex);
    answeringApp = nullptr;
}
}  // namespace

void watchApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard lock(postMutex);
    if (app && app != answeringApp) {
        answeringApp = app;
        qAddPostRoutine(&applicationGoing);
    }
}

bool postToMainThread(std::function<void()> fn) {
    std::lock_guard lock(postMutex);
    // Once the application is going nobody waits for the answer any more.
    if (!answeringApp) return false;
    QMetaObject::invokeMethod(answeringApp, std::move(fn), Qt::QueuedConnection);
    return true;
}

}  // namespace zenfa::detail
