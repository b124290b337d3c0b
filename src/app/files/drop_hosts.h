// Where file drops are offered and fetched: the files-service hosts handed to
// the engine at start. They are a preference of the installation (one entry
// of the preferences store, not of a container, since the engine serves every
// container of the process); without a stored choice the deployment's default
// holds, which the build sets (ZENFA_DROP_HOSTS) and which is empty unless a
// deployment names a host. With no host at all, large files go as slices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zenfa {

// The preferences entry of the choice.
inline constexpr const char* kDropHostsKey = "drop_hosts";

// The default this build was made with: a JSON object from files-service
// label to address, one address, or "".
std::string_view deploymentDropHosts();

// The engine's form of a choice: "" for none, else a JSON object from label
// to an "https://" or "http://" address with a host; one bare address stands
// for the label "f1". Anything else (other schemes, blanks or control
// characters, a path beyond "/", values that are no texts) answers none.
std::optional<std::string> dropHostsText(std::string_view given);

}  // namespace zenfa
