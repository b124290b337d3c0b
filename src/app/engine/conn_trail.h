// The connection trail: which bridge transports did not get through and why,
// and how long the last connection took from the start of a try until Tor was
// ready. In memory only, one per process, never cleared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/bridge_types.h"

namespace zenfa {

class ConnTrail {
public:
    struct Step {
        std::string method, why;
        bool operator==(const Step&) const = default;
    };
    static constexpr std::size_t kMaxSteps = 8;

    // Two successive, different reports.
    void noteBridge(const BridgeStatus& previous, const BridgeStatus& current);
    // Tor is not ready at `timeMs`; answers the start of the current try.
    std::int64_t tryStarted(std::int64_t timeMs);
    // Tor is ready at `timeMs`.
    void ready(std::int64_t timeMs);

    std::vector<Step> steps() const { return steps_; }
    std::optional<std::int64_t> lastConnectMs() const { return lastConnectMs_; }

private:
    void add(const std::string& method, const std::string& why);

    std::vector<Step> steps_;
    std::optional<std::int64_t> lastConnectMs_;
    std::optional<std::int64_t> tryStart_;
};

// The one trail of the process, made empty at first use.
ConnTrail& connTrail();

}  // namespace zenfa
