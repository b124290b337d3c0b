// Loading of the packaged fonts.
#include "widgets/theme/vesk_fonts.h"

#include <algorithm>

#include <QFont>
#include <QFontDatabase>
#include <QString>

#include "core/fs/file_system.h"
#include "core/runtime/trace.h"
#include "widgets/theme/asset_folder.h"

namespace zenfa {
namespace {

const char* const kPackages[] = {"instrument-sans", "fraunces"};

// Rank of a subset in loading order; the basic Latin set comes first so it wins
// for the common letters.
int subsetRank(const std::string& name) {
    if (name.find("-latin-ext-") != std::string::npos) return 1;
    if (name.find("-latin-") != std::string::npos) return 0;
    return 2;
}

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

FontLoad gLoaded;
bool gSetUp = false;

void installSubstitutions() {
    // The Noto families for Cyrillic and Vietnamese letters are part of the
    // plain Noto families on the system.
    QFont::insertSubstitution("Noto Sans Cyrillic", "Noto Sans");
    QFont::insertSubstitution("Noto Sans Vietnamese", "Noto Sans");
    QFont::insertSubstitution("Noto Serif Cyrillic", "Noto Serif");
}

}  // namespace

std::vector<std::string> fontFilesOf(const std::string& packageFolder) {
    PlainFileSystem plain;
    const std::string folder = joinPath(packageFolder, "files");
    std::vector<std::string> names;
    try {
        for (const std::string& name : plain.list(folder)) {
            // WOFF (zlib) is read by every FreeType build; WOFF2 needs Brotli.
            if (endsWith(name, ".woff")) names.push_back(name);
        }
    } catch (const std::exception&) {
        return {};
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int ra = subsetRank(a), rb = subsetRank(b);
        if (ra != rb) return ra < rb;
        return a < b;
    });
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(joinPath(folder, name));
    return paths;
}

FontLoad loadPackagedFonts(const std::string& fontsFolder) {
    FontLoad load;
    PlainFileSystem plain;  // shipped assets are never sealed
    for (const char* package : kPackages) {
        const std::string folder = joinPath(joinPath(fontsFolder, "node_modules/@fontsource"), package);
        for (const std::string& path : fontFilesOf(folder)) {
            int id = -1;
            try {
                const Bytes bytes = plain.read(path);
                id = QFontDatabase::addApplicationFontFromData(
                    QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
            } catch (const std::exception&) {
                id = -1;
            }
            if (id < 0) {
                load.failed.push_back(path);
                continue;
            }
            load.files.push_back(path);
            for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
                if (!load.families.contains(family)) load.families << family;
            }
        }
    }
    return load;
}

FontLoad setUpVeskFonts() {
    if (gSetUp) return gLoaded;
    gSetUp = true;
    installSubstitutions();
    if (auto folder = appAssetFolder("assets/fonts")) {
        gLoaded = loadPackagedFonts(*folder);
    }
    if (gLoaded.files.empty()) trace("fonts: packaged families not found, system fonts stand in");
    else if (!gLoaded.failed.empty()) trace("fonts: " + std::to_string(gLoaded.failed.size()) + " files not loaded");
    return gLoaded;
}

}  // namespace zenfa
