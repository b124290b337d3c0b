// Names of the picture files in a container's wallpapers folder: the current
// random form "wp_" + 32 lower-case hex digits + ".jpg", and the older form
// named after a contact (its id, optionally "_" + 16 lower-case hex digits,
// then ".jpg").
#pragma once

#include <string>

namespace zenfa {

// A fresh current-form name from the secure random source.
std::string freshWallLeaf();
// Whether a whole file name is of the current random form (case-sensitive).
bool isRandomWallName(const std::string& name);
// Whether a whole file name is of the older form named after `veskId`, the
// id taken literally.
bool isNamedAfter(const std::string& name, const std::string& veskId);

}  // namespace zenfa
