// Starts a state's boot without waiting: `ended` turns true once the boot has
// returned, and the test spins the event loop until then.
#pragma once

#include <QCoroTask>

#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"

namespace zenfa::test {

inline void startBoot(AppState& state, bool& ended) {
    [](AppState& s, bool& e) -> QCoro::Task<> {
        auto booting = s.boot().boot();
        co_await std::move(booting);
        e = true;
    }(state, ended);
}

}  // namespace zenfa::test
