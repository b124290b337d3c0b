// A view that follows the transport link state: it hands the current link
// view to its builder whenever the application state notifies and again 50 ms
// after the moment the view turns, even when nothing else notifies.
#pragma once

#include <functional>

#include <QWidget>

#include "app/state/link_clock.h"
#include "app/state/link_view.h"

namespace zenfa {

class AppState;

class LinkViewBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(QWidget& self, const LinkView& view)>;
    LinkViewBuilder(AppState& state, Builder builder, QWidget* parent = nullptr);
    int builds() const { return builds_; }
    // Takes the link view now and builds.
    void rebuild();

private:
    AppState& state_;
    Builder builder_;
    LinkClock clock_;
    int builds_ = 0;
};

}  // namespace zenfa
