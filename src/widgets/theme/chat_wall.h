// Chat wallpapers: an atmosphere or one of the user's own photos behind a
// chat's messages, the container's default, the dim value of the veil over
// photos, the automatic veil strength, and picking and keeping a photo.
// Storage is reached only through the current session's wallpaper port.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QWidget>

#include <QCoroTask>

#include "app/lock/lock_guard.h"
#include "core/theme/atmo.h"

namespace zenfa {

using PhotoBytes = std::shared_ptr<const QByteArray>;

// A wallpaper as shown. `==` compares the photo buffer by identity, sameAs()
// by content.
struct ChatWall {
    Atmo atmo = Atmo::none;
    PhotoBytes photo;

    bool operator==(const ChatWall& o) const { return atmo == o.atmo && photo == o.photo; }
    bool sameAs(const ChatWall& o) const;
    std::size_t hash() const;
    bool empty() const { return atmo == Atmo::none && !photo; }
};

struct DefaultWallRecord {
    std::string atmo;  // "photo" or an atmosphere name
    PhotoBytes photo;
};

// What the wallpapers need of the current session (the data view). Reads and
// writes may fail by throwing.
class WallSession {
public:
    virtual ~WallSession() = default;
    virtual QCoro::Task<std::optional<std::string>> getAtmosphere(std::string peerId) = 0;
    virtual QCoro::Task<std::optional<std::string>> getGroupAtmosphere(std::string groupId) = 0;
    virtual QCoro::Task<PhotoBytes> chatPhotoOf(std::string chat, bool group) = 0;
    virtual QCoro::Task<std::optional<DefaultWallRecord>> defaultWallpaper() = 0;
    virtual QCoro::Task<std::optional<double>> wallDim() = 0;
    virtual QCoro::Task<> setWallDim(double value) = 0;
    // Identity of the live and vault databases (sessions are the same only
    // when both are the same).
    virtual const void* liveDb() const = 0;
    virtual const void* vaultDb() const = 0;
};

// The current session, or nullptr before any exists; installed by the start-up.
void setWallSessionSource(std::function<std::shared_ptr<WallSession>()> source);
std::shared_ptr<WallSession> currentWallSession();

// Program-wide notifiers of the wallpapers.
class WallNotifiers : public QObject {
    Q_OBJECT
public:
    static WallNotifiers& instance();

    // The dim slider's live value while the picker sheet is dragged.
    std::optional<double> dimPreview() const { return dimPreview_; }
    void setDimPreview(std::optional<double> value);
    int dimRevision() const { return dimRevision_; }
    void raiseDimRevision();
    int wallpaperRevision() const { return wallpaperRevision_; }
    void raiseWallpaperRevision();

signals:
    void dimPreviewChanged();
    void dimRevisionChanged();
    void wallpaperRevisionChanged();

private:
    std::optional<double> dimPreview_;
    int dimRevision_ = 0;
    int wallpaperRevision_ = 0;
};

QCoro::Task<ChatWall> chatWall(std::string chat, bool group = false);
QCoro::Task<bool> followsDefault(std::string chat, bool group = false);
QCoro::Task<ChatWall> defaultWall();

QCoro::Task<std::optional<double>> readWallDim();
std::optional<double> knownWallDim();
QCoro::Task<> keepWallDim(double value);
// Forgets the cached dim value (tests, and a fresh start).
void forgetWallDimCache();

// 64 opaque colours of the photo scaled to 8 by 8, in pixel order; nothing
// when it does not decode.
std::optional<std::vector<QRgb>> photoSamples(const QByteArray& bytes);
// Relative luminance (WCAG 2) of an opaque colour.
double luminance(QRgb colour);
// The automatic veil strength over a photo.
double veilFor(const std::optional<std::vector<QRgb>>& samples, QRgb veil, bool light);
// The strength used: automatic, or in the dark palette the dim value up to 0.8.
double photoVeil(const std::optional<std::vector<QRgb>>& samples, QRgb veil, std::optional<double> dim, bool light);

// Picking a wallpaper photo.
enum class Picked { kept, missed, none, unclean };

// The platform and neighbouring services a pick goes through.
struct WallPickPorts {
    // The photo library picker under the app lock's hold: the picked file's
    // path, nothing when nothing was picked; throws the app lock's LockDropped when the lock
    // came down meanwhile.
    std::function<QCoro::Task<std::optional<std::string>>(int longestSide, int quality)> pickUnderHold;
    // Reads the picked file (may throw).
    std::function<QByteArray(const std::string& path)> readPicked;
    // Shreds the picker's temporary copies.
    std::function<void()> shredPicked;
    // Cleans the photo's metadata on a worker; nothing when it could not.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> cleanPhoto;
    // The screen's longer side in device pixels.
    std::function<double()> screenLongSide;
};
void setWallPickPorts(WallPickPorts ports);

using KeepStep = std::function<QCoro::Task<bool>(std::shared_ptr<WallSession>, QByteArray)>;

// The longest side to ask the picker for: the screen's, up to 2048.
int wallPickSide(double screenLongSideDevicePixels);
QCoro::Task<Picked> pickWallpaperPhoto(std::function<void(Picked)> onFailed, KeepStep keep);
QCoro::Task<Picked> keepPicked(std::shared_ptr<WallSession> session, QByteArray bytes, KeepStep keep);

}  // namespace zenfa
