#include "screens/root/link_view_builder.h"

#include "app/state/app_state.h"

namespace zenfa {

LinkViewBuilder::LinkViewBuilder(AppState& state, Builder builder, QWidget* parent)
    : QWidget(parent), state_(state), builder_(std::move(builder)) {
    connect(&state_, &AppState::changed, this, [this] { rebuild(); });
    rebuild();
}

void LinkViewBuilder::rebuild() {
    const LinkView view = state_.route.linkView();
    clock_.arm(view.nextChangeMs, [this] { rebuild(); });
    ++builds_;
    if (builder_) builder_(*this, view);
}

}  // namespace zenfa
