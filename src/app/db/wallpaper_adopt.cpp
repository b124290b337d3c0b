// Moving the wallpaper pictures of older versions into the database.
#include <filesystem>

#include "app/db/upgrade_chain.h"
#include "core/fs/file_system.h"

namespace zenfa {

namespace {

bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    auto left = std::filesystem::weakly_canonical(a, error);
    if (error) left = std::filesystem::path(a).lexically_normal();
    auto right = std::filesystem::weakly_canonical(b, error);
    if (error) right = std::filesystem::path(b).lexically_normal();
    return left == right;
}

}  // namespace

std::vector<std::string> adoptWallpaperFiles(sql::Connection& db, const std::string& folder) {
    std::vector<std::string> inFolder;
    struct Source {
        const char* table;
        const char* idColumn;
        const char* chatPrefix;
    };
    for (const Source& source : {Source{"contacts", "vesk_id", ""}, Source{"groups", "group_id", "group:"}}) {
        auto rows = db.query(std::string("SELECT ") + source.idColumn + " AS id, atmosphere FROM " + source.table +
                             " WHERE atmosphere LIKE 'image:%'");
        for (const auto& row : rows) {
            if (!row.at("id").isText() || !row.at("atmosphere").isText()) continue;
            std::string atmosphere = row.text("atmosphere");
            if (atmosphere.rfind("image:", 0) != 0) continue;
            std::string path = atmosphere.substr(6);
            std::string id = row.text("id");
            bool inside = sameFolder(std::filesystem::path(path).parent_path().string(), folder);
            std::optional<Bytes> cleaned;
            if (inside && wallpaperCleaner()) {
                try {
                    cleaned = wallpaperCleaner()(files().read(path));
                } catch (const std::exception&) {
                    cleaned.reset();
                }
            }
            if (cleaned)
                db.execute("INSERT OR REPLACE INTO wallpapers (chat, atmo, photo) VALUES (?, 'photo', ?)",
                           {source.chatPrefix + id, std::move(*cleaned)});
            db.execute(std::string("UPDATE ") + source.table + " SET atmosphere = ? WHERE " + source.idColumn + " = ?",
                       {cleaned ? sql::Value("photo") : sql::Value(), id});
            if (inside) inFolder.push_back(path);
        }
    }
    return inFolder;
}

}  // namespace zenfa
