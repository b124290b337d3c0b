// Where the program's shipped assets (fonts, licence notices) lie: beside an
// installed program or in the source tree above a build folder.
#pragma once

#include <optional>
#include <string>

namespace zenfa {

// The folder holding `relative` (for instance "assets/fonts"): the folder named
// by the environment variable ZENFA_ASSETS when it holds it, else the first
// of `startDir` and its ancestors that holds `relative` or
// "share/zenfa/<relative>". Nothing when none does.
std::optional<std::string> findAssetFolder(const std::string& relative, const std::string& startDir);
// findAssetFolder from the running program's own folder.
std::optional<std::string> appAssetFolder(const std::string& relative);

}  // namespace zenfa
