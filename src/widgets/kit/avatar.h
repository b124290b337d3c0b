// Avatars: built-in faces chosen by an avatar number, or the seed's initial on
// a gradient picked from the seed's bytes. Photos come from the photo book of
// the media layer, which plugs in through `setPhotoSource`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "widgets/motion/switcher.h"

namespace zenfa::kit {

struct AvatarPalette {
    QColor from, to, mark, detail;
};

inline constexpr int kAvatarChoiceCount = 24 * 48;
int avatarChoiceCount();
// Running 32-bit FNV-1a over UTF-16 units, 4 bytes per unit, padded to 16.
std::vector<std::uint8_t> seedBytes(const QString& text);
int autoFace(const QString& seed);
// The 24 palettes, built afresh from the current colours.
std::array<AvatarPalette, 24> avatarPalettes();
struct FaceParts {
    int palette, mark, turn;
};
FaceParts faceParts(long long n);
int initialsPalette(const QString& seed);
QString avatarInitial(const QString& seed);
QString avatarSmallInitials(const QString& seed);

void paintAvatarMark(QPainter& p, const QRectF& box, int mark, int turn, const QColor& color);
void paintAvatar(QPainter& p, const QRectF& box, const QString& seed, std::optional<long long> avatar);

// The photo of a seed, when the media layer has one (empty image: none).
using PhotoSource = std::function<QImage(const QString& seed, int edge)>;
void setPhotoSource(PhotoSource source);

class ZenfaAvatar : public QWidget {
public:
    ZenfaAvatar(QString seed, double size, std::optional<long long> avatar = {}, bool photo = true,
                QWidget* parent = nullptr);
    // The photo book changed: look again (cross-fades 260 ms when the photo changed).
    void refreshPhoto();
    QSize sizeHint() const override { return QSize(int(size_), int(size_)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString seed_;
    double size_;
    std::optional<long long> avatar_;
    bool photo_;
    motion::Switcher swap_;
    QImage shownPhoto_;
};

}  // namespace zenfa::kit
