// App faces: the program's own launcher face and four ordinary-looking ones a
// phone can wear (notes, weather, tasks, news). The face in force is read from
// the platform, a switch is asked of it, and a one-shot note that the face
// changed survives the restart a switch needs. On the computer the host
// answers neither call: no face is known and a switch fails.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QObject>
#include <QString>

#include "core/store/key_store.h"

namespace zenfa {

// The index is the order; the name crosses the channel.
enum class AppFace { zenfa, notes, weather, tasks, news };

inline constexpr std::array<AppFace, 5> kAllFaces = {AppFace::zenfa, AppFace::notes, AppFace::weather,
                                                     AppFace::tasks, AppFace::news};

std::string_view faceName(AppFace face);
// The face of exactly that name, in list order; nothing otherwise.
std::optional<AppFace> faceNamed(std::string_view name);
// The localised label ("Zenfa" in every language for the program's own face)
// and the notification glyph's resource name.
QString faceLabel(AppFace face);
std::string faceGlyph(AppFace face);
// Localisation keys of the labels ("androidIconNotes", ...; empty for zenfa).
std::string_view faceLabelKey(AppFace face);
void setFaceLabelLookup(std::function<QString(std::string_view key)> lookup);

// The face in force and the launcher label the platform reported.
class AppFaceState : public QObject {
    Q_OBJECT
public:
    static AppFaceState& instance();
    std::optional<AppFace> now() const { return now_; }
    std::optional<QString> label() const { return label_; }
    void setNow(std::optional<AppFace> face);
    void setLabel(std::optional<QString> label);

signals:
    void changed();

private:
    std::optional<AppFace> now_;
    std::optional<QString> label_;
};

// The one access to the platform: "get" on "zenfa/app_icon", "appIconSet" on
// "vesk/platform". Failures are swallowed (no face, false).
struct PlatformFaceChannel {
    static std::optional<AppFace> read();
    static bool switchTo(AppFace face);
};

// The face in force; once known it is answered without asking again.
std::optional<AppFace> readAppFace();
bool looksZenfa();

// The preferences store that holds "icon_changed" (a shared key, unprefixed);
// a memory store until the start-up installs the real one.
void setFacePreferences(std::shared_ptr<KeyStore> store);
inline constexpr const char* kIconChangedKey = "icon_changed";
void noteFaceChanged();
// True once after noteFaceChanged(), the note removed; false otherwise.
bool takeFaceChanged();

// What the recent-apps switcher shows.
QString switcherTitle(std::optional<AppFace> face, const std::optional<QString>& label);
std::optional<QColor> switcherColor(std::optional<AppFace> face);

}  // namespace zenfa
