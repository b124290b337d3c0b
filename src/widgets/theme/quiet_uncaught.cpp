// Silent handlers for uncaught errors.
#include "widgets/theme/quiet_uncaught.h"

#include <QtGlobal>

namespace zenfa {
namespace {

bool gQuiet = false;

void dropMessage(QtMsgType type, const QMessageLogContext&, const QString&) {
    // A fatal message still ends the program; everything else is dropped.
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

void quietUncaught() {
    gQuiet = true;
    qInstallMessageHandler(dropMessage);
}

bool uncaughtIsQuiet() { return gQuiet; }

bool reportUncaught(std::exception_ptr error) {
    if (gQuiet) return true;
    if (error) std::rethrow_exception(error);
    return false;
}

}  // namespace zenfa
