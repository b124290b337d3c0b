// The route-settled wait.
#include "widgets/motion/route_settled.h"

#include <memory>

namespace zenfa::motion {
namespace {

struct Wait {
    QPointer<PageStackView> view;
    Route* route;
    std::function<void()> done;
    Timer limit;
    bool finished = false;

    void finish() {
        if (finished) return;
        finished = true;
        limit.stop();
        if (done) done();
    }
};

void watch(const std::shared_ptr<Wait>& w) {
    FrameClock::instance().afterFrame([w] {
        if (w->finished) return;
        const auto t = w->view ? w->view->transitionOf(w->route) : std::nullopt;
        // Completed (fully in) or dismissed (gone before it came in).
        if (!t || (*t >= 1.0 && !w->view->transitioning())) return w->finish();
        watch(w);
    });
}

}  // namespace

void routeSettled(PageStackView* view, Route* route, std::function<void()> done) {
    const auto t = view && route ? view->transitionOf(route) : std::nullopt;
    if (!t || *t >= 1.0) {
        if (done) done();
        return;
    }
    auto w = std::make_shared<Wait>();
    w->view = view;
    w->route = route;
    w->done = std::move(done);
    w->limit.start(Millis{900}, false, [w] { w->finish(); });
    watch(w);
}

}  // namespace zenfa::motion
