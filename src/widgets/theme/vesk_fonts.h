// Font setup at start: the two families that the system does not provide are
// loaded from the shipped npm font packages, and the family names that the
// text styles ask for but that exist only as parts of larger system families
// are mapped onto those.
#pragma once

#include <string>
#include <vector>

#include <QStringList>

namespace zenfa {

struct FontLoad {
    std::vector<std::string> files;  // font files that loaded
    std::vector<std::string> failed; // font files that did not
    QStringList families;            // families they brought
};

// The font files of one package folder (…/node_modules/@fontsource/<name>)
// in loading order: Latin first, then the extended sets, upright before italic.
std::vector<std::string> fontFilesOf(const std::string& packageFolder);

// Loads the packaged families from `fontsFolder` (the folder holding
// node_modules) into the application's font database.
FontLoad loadPackagedFonts(const std::string& fontsFolder);

// Everything at start: finds the fonts folder, loads the packaged families and
// installs the family substitutions. Safe to call more than once.
FontLoad setUpVeskFonts();

// The colour emoji family every style falls back to last.
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";

}  // namespace zenfa
