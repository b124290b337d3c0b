// Where the program keeps its data on this computer: the folder "Zenfa" under
// the user's local application data (LOCALAPPDATA on Windows, XDG_DATA_HOME or
// ~/.local/share elsewhere).
#pragma once

#include <string>

namespace zenfa {

std::string desktopDataDir();

}  // namespace zenfa
