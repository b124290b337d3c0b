#include "core/runtime/worker.h"

#include <QMetaObject>

namespace zenfa::detail {

void postToMainThread(std::function<void()> fn) {
    // The application object is made before any worker starts and outlives the
    // event loop; once it is gone nobody waits for the answer any more.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace zenfa::detail
