// App faces through the host channels.
#include "widgets/theme/app_faces.h"

#include "core/runtime/channels.h"
#include "core/runtime/trace.h"

namespace zenfa {
namespace {

struct FaceInfo {
    std::string_view name, key, english;
    std::optional<QRgb> ground;  // the ground colour of the face's art
};

constexpr std::array<FaceInfo, 5> kFaces{{
    {"zenfa", "", "Zenfa", std::nullopt},
    {"notes", "androidIconNotes", "Notes", 0xFFD9C9A3},
    {"weather", "androidIconWeather", "Weather", 0xFF4A6A8A},
    {"tasks", "androidIconTasks", "Tasks", 0xFF5F8268},
    {"news", "androidIconNews", "News", 0xFF3A3F45},
}};

const FaceInfo& info(AppFace face) { return kFaces[static_cast<std::size_t>(face)]; }

std::function<QString(std::string_view)> gLabelLookup;
std::shared_ptr<KeyStore> gPrefs;

KeyStore& prefs() {
    if (!gPrefs) gPrefs = std::make_shared<MemoryKeyStore>();
    return *gPrefs;
}

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

std::string_view faceName(AppFace face) { return info(face).name; }

std::optional<AppFace> faceNamed(std::string_view name) {
    for (AppFace face : kAllFaces) {
        if (info(face).name == name) return face;
    }
    return std::nullopt;
}

std::string_view faceLabelKey(AppFace face) { return info(face).key; }

QString faceLabel(AppFace face) {
    if (face == AppFace::zenfa) return QStringLiteral("Zenfa");
    if (gLabelLookup) {
        const QString label = gLabelLookup(info(face).key);
        if (!label.isEmpty()) return label;
    }
    return fromView(info(face).english);
}

std::string faceGlyph(AppFace face) {
    if (face == AppFace::zenfa) return "ic_plain_dot";
    return "ic_plain_" + std::string(info(face).name);
}

void setFaceLabelLookup(std::function<QString(std::string_view)> lookup) { gLabelLookup = std::move(lookup); }

AppFaceState& AppFaceState::instance() {
    static AppFaceState state;
    return state;
}

void AppFaceState::setNow(std::optional<AppFace> face) {
    if (face == now_) return;
    now_ = face;
    emit changed();
}

void AppFaceState::setLabel(std::optional<QString> label) {
    if (label == label_) return;
    label_ = std::move(label);
    emit changed();
}

std::optional<AppFace> PlatformFaceChannel::read() {
    try {
        const Json answer = ChannelRegistry::instance().invoke("zenfa/app_icon", "get");
        if (answer.is_string()) return faceNamed(answer.get<std::string>());
        if (!answer.is_object()) throw std::invalid_argument("answer is neither a text nor a map");
        const Json* name = answer.contains("name") ? &answer["name"] : nullptr;
        if (!name || !name->is_string()) throw std::invalid_argument("no name in the answer");
        const std::optional<AppFace> face = faceNamed(name->get<std::string>());
        if (face) {
            const Json* label = answer.contains("label") ? &answer["label"] : nullptr;
            if (label && label->is_string()) AppFaceState::instance().setLabel(QString::fromStdString(label->get<std::string>()));
            else AppFaceState::instance().setLabel(std::nullopt);
        }
        return face;
    } catch (const std::exception& e) {
        trace("app icon: not read (" + exceptionTypeName(e) + ")");
        return std::nullopt;
    }
}

bool PlatformFaceChannel::switchTo(AppFace face) {
    try {
        const Json answer = ChannelRegistry::instance().invoke("vesk/platform", "appIconSet",
                                                               Json{{"icon", std::string(faceName(face))}});
        return answer.is_boolean() && answer.get<bool>();
    } catch (const std::exception& e) {
        trace("app icon: not switched (" + exceptionTypeName(e) + ")");
        return false;
    }
}

std::optional<AppFace> readAppFace() {
    AppFaceState& state = AppFaceState::instance();
    if (state.now()) return state.now();
    const std::optional<AppFace> face = PlatformFaceChannel::read();
    if (face) state.setNow(face);
    return face;
}

bool looksZenfa() { return AppFaceState::instance().now() == AppFace::zenfa; }

void setFacePreferences(std::shared_ptr<KeyStore> store) { gPrefs = std::move(store); }

void noteFaceChanged() { prefs().write(kIconChangedKey, "true"); }

bool takeFaceChanged() {
    if (prefs().read(kIconChangedKey) != std::optional<std::string>("true")) return false;
    prefs().remove(kIconChangedKey);
    return true;
}

QString switcherTitle(std::optional<AppFace> face, const std::optional<QString>& label) {
    if (!face) return QString();
    if (*face == AppFace::zenfa) return QStringLiteral("Zenfa");
    return label ? *label : faceLabel(*face);
}

std::optional<QColor> switcherColor(std::optional<AppFace> face) {
    if (face == AppFace::zenfa) return std::nullopt;
    if (face) {
        if (const auto ground = info(*face).ground) return QColor::fromRgba(*ground);
    }
    return QColor::fromRgba(0xFF202124);
}

}  // namespace zenfa
