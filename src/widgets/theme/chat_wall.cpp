// Chat wallpapers: reading, the dim cache, the veil and the photo pick.
#include "widgets/theme/chat_wall.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "core/runtime/trace.h"

namespace zenfa {
namespace {

std::function<std::shared_ptr<WallSession>()> gSessionSource;
WallPickPorts gPorts;

struct DimCache {
    const void* owner = nullptr;
    std::optional<double> value;
};
DimCache gDim;

void note(const std::string& what, const std::exception& e) {
    trace("wallpaper: " + what + " (" + exceptionTypeName(e) + ")");
}

const void* currentOwner() {
    std::shared_ptr<WallSession> session = currentWallSession();
    return session ? session->liveDb() : nullptr;
}

double linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminanceOf(double r, double g, double b) {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// Luminance of `sample` seen through `veil` at strength t.
double veiled(QRgb sample, QRgb veil, double t) {
    auto mix = [t](int a, int b) { return a + (b - a) * t; };
    return luminanceOf(mix(qRed(sample), qRed(veil)), mix(qGreen(sample), qGreen(veil)),
                       mix(qBlue(sample), qBlue(veil)));
}

}  // namespace

bool ChatWall::sameAs(const ChatWall& o) const {
    if (atmo != o.atmo) return false;
    if (photo == o.photo) return true;
    if (!photo || !o.photo) return false;
    return *photo == *o.photo;
}

std::size_t ChatWall::hash() const {
    return std::hash<int>()(int(atmo)) * 31 + (photo ? std::hash<const void*>()(photo.get()) : 0);
}

void setWallSessionSource(std::function<std::shared_ptr<WallSession>()> source) {
    gSessionSource = std::move(source);
}

std::shared_ptr<WallSession> currentWallSession() {
    if (!gSessionSource) return nullptr;
    try {
        return gSessionSource();
    } catch (const std::exception&) {
        return nullptr;  // no session yet
    }
}

WallNotifiers& WallNotifiers::instance() {
    static WallNotifiers notifiers;
    return notifiers;
}

void WallNotifiers::setDimPreview(std::optional<double> value) {
    if (value == dimPreview_) return;
    dimPreview_ = value;
    emit dimPreviewChanged();
}

void WallNotifiers::raiseDimRevision() {
    ++dimRevision_;
    emit dimRevisionChanged();
}

void WallNotifiers::raiseWallpaperRevision() {
    ++wallpaperRevision_;
    emit wallpaperRevisionChanged();
}

QCoro::Task<ChatWall> defaultWall() {
    ChatWall wall;
    try {
        std::shared_ptr<WallSession> session = currentWallSession();
        if (!session) throw std::runtime_error("no session");
        const std::optional<DefaultWallRecord> record = co_await session->defaultWallpaper();
        if (record && record->atmo == "photo") {
            if (record->photo) wall = ChatWall{Atmo::none, record->photo};
        } else if (record) {
            wall = ChatWall{atmoFromName(record->atmo), nullptr};
        }
    } catch (const std::exception& e) {
        note("no default read", e);
    }
    co_return wall;
}

// The chat's own wallpaper name. (g++ 12 mishandles co_await inside a
// conditional expression, hence the plain branches.)
QCoro::Task<std::optional<std::string>> wallNameOf(std::shared_ptr<WallSession> session, std::string chat,
                                                   bool group) {
    std::optional<std::string> name;
    if (group) name = co_await session->getGroupAtmosphere(chat);
    else name = co_await session->getAtmosphere(chat);
    co_return name;
}

QCoro::Task<ChatWall> chatWall(std::string chat, bool group) {
    ChatWall wall;
    bool followDefault = false;
    try {
        std::shared_ptr<WallSession> session = currentWallSession();
        if (!session) throw std::runtime_error("no session");
        const std::optional<std::string> name = co_await wallNameOf(session, chat, group);
        if (!name) {
            followDefault = true;
        } else if (*name == "photo") {
            PhotoBytes photo = co_await session->chatPhotoOf(chat, group);
            if (photo) wall = ChatWall{Atmo::none, photo};
        } else {
            wall = ChatWall{atmoFromName(*name), nullptr};
        }
    } catch (const std::exception& e) {
        note("not read", e);
    }
    if (followDefault) wall = co_await defaultWall();
    co_return wall;
}

QCoro::Task<bool> followsDefault(std::string chat, bool group) {
    bool follows = true;
    try {
        std::shared_ptr<WallSession> session = currentWallSession();
        if (!session) throw std::runtime_error("no session");
        const std::optional<std::string> name = co_await wallNameOf(session, chat, group);
        follows = !name.has_value();
    } catch (const std::exception& e) {
        note("not read", e);
    }
    co_return follows;
}

QCoro::Task<std::optional<double>> readWallDim() {
    std::shared_ptr<WallSession> session = currentWallSession();
    const void* owner = session ? session->liveDb() : nullptr;
    if (owner && owner == gDim.owner) co_return gDim.value;
    std::optional<double> value;
    try {
        if (!session) throw std::runtime_error("no session");
        value = co_await session->wallDim();
    } catch (const std::exception& e) {
        note("no dim read", e);
        co_return std::nullopt;
    }
    if (value) {
        if (!std::isfinite(*value)) value.reset();
        else value = std::clamp(*value, 0.0, 1.0);
    }
    // Cache only when the database did not change while reading.
    if (owner && currentOwner() == owner) gDim = {owner, value};
    co_return value;
}

std::optional<double> knownWallDim() {
    const void* owner = currentOwner();
    if (owner && owner == gDim.owner) return gDim.value;
    return std::nullopt;
}

QCoro::Task<> keepWallDim(double value) {
    std::shared_ptr<WallSession> session = currentWallSession();
    if (!session || !session->liveDb()) co_return;
    gDim = {session->liveDb(), value};
    WallNotifiers::instance().raiseDimRevision();
    try {
        co_await session->setWallDim(value);
    } catch (const std::exception& e) {
        note("dim not kept", e);
    }
}

void forgetWallDimCache() { gDim = {}; }

std::optional<std::vector<QRgb>> photoSamples(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(8, 8));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.size() != QSize(8, 8)) image = image.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<QRgb> samples;
    samples.reserve(64);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) samples.push_back(qRgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]));
    }
    if (samples.empty()) return std::nullopt;
    return samples;
}

double luminance(QRgb colour) { return luminanceOf(qRed(colour), qGreen(colour), qBlue(colour)); }

double veilFor(const std::optional<std::vector<QRgb>>& samples, QRgb veil, bool light) {
    const double ceiling = light ? 0.86 : 0.55;
    if (!samples || samples->empty()) return light ? 0.6 : 0.55;
    std::vector<QRgb> sorted = *samples;
    std::stable_sort(sorted.begin(), sorted.end(), [](QRgb a, QRgb b) { return luminance(a) < luminance(b); });
    const std::size_t n = sorted.size();
    const QRgb reference = light ? sorted[std::size_t(std::floor(0.1 * double(n)))]
                                 : sorted[std::min(n - 1, std::size_t(std::floor(0.9 * double(n))))];
    auto meets = [&](double t) {
        const double l = veiled(reference, veil, t);
        return light ? l >= 0.55 : l <= 0.06;
    };
    if (meets(0.4)) return 0.4;
    if (!meets(ceiling)) return ceiling;
    double low = 0.4, high = ceiling;
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        if (meets(middle)) high = middle;
        else low = middle;
    }
    return high;
}

double photoVeil(const std::optional<std::vector<QRgb>>& samples, QRgb veil, std::optional<double> dim,
                 bool light) {
    if (light || !dim) return veilFor(samples, veil, light);
    return std::clamp(*dim, 0.0, 0.8);
}

void setWallPickPorts(WallPickPorts ports) { gPorts = std::move(ports); }

int wallPickSide(double screenLongSide) {
    return std::min(2048, int(std::ceil(screenLongSide)));
}

QCoro::Task<Picked> keepPicked(std::shared_ptr<WallSession> session, QByteArray bytes, KeepStep keep) {
    std::optional<QByteArray> cleaned;
    if (gPorts.cleanPhoto) cleaned = co_await gPorts.cleanPhoto(bytes);
    if (!cleaned) co_return Picked::unclean;
    std::shared_ptr<WallSession> now = currentWallSession();
    // Never keep a photo in another session's store.
    if (!now || !session || now->liveDb() != session->liveDb() || now->vaultDb() != session->vaultDb())
        co_return Picked::none;
    const bool stored = co_await keep(session, *cleaned);
    co_return stored ? Picked::kept : Picked::missed;
}

QCoro::Task<Picked> pickWallpaperPhoto(std::function<void(Picked)> onFailed, KeepStep keep) {
    std::shared_ptr<WallSession> session = currentWallSession();
    const int side = wallPickSide(gPorts.screenLongSide ? gPorts.screenLongSide() : 2048);
    if (!gPorts.pickUnderHold) co_return Picked::none;
    std::optional<std::string> path;
    bool dropped = false;
    try {
        path = co_await gPorts.pickUnderHold(side, 82);
    } catch (const LockDropped&) {
        dropped = true;
    }
    if (dropped || !path) co_return Picked::none;

    std::optional<QByteArray> bytes;
    try {
        if (gPorts.readPicked) bytes = gPorts.readPicked(*path);
    } catch (const std::exception& e) {
        note("the pick did not read", e);
    } catch (...) {
        trace("wallpaper: the pick did not read (unknown)");
    }
    // The picker's temporary copies go whatever the read gave.
    if (gPorts.shredPicked) {
        try {
            gPorts.shredPicked();
        } catch (const std::exception& e) {
            note("picked copies not shredded", e);
        }
    }
    Picked outcome = Picked::unclean;
    if (bytes) outcome = co_await keepPicked(session, *bytes, std::move(keep));
    if ((outcome == Picked::unclean || outcome == Picked::missed) && onFailed) onFailed(outcome);
    co_return outcome;
}

}  // namespace zenfa
