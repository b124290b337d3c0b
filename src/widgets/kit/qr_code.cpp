#include "widgets/kit/qr_code.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

QrModules qrModules(const std::string& text) {
    QrModules out;
    if (text.empty()) return out;
    QRcode* code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                                     QR_ECLEVEL_M);
    if (!code) return out;
    out.width = code->width;
    out.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return out;
}

QrCode::QrCode(const std::string& text, int side, QWidget* parent) : QWidget(parent), side_(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(side, side);
    setText(text);
}

void QrCode::setText(const std::string& text) {
    if (text == text_ && (modules_.width || text.empty())) return;
    text_ = text;
    modules_ = qrModules(text);
    update();
}

// Light ground and dark modules in both palettes: the light palette's own
// surface and text, the dark palette's text and ink the other way round.
QColor QrCode::groundNow() const { return VeskColors::isLight() ? VeskColors::surface() : VeskColors::text(); }
QColor QrCode::moduleNow() const { return VeskColors::isLight() ? VeskColors::text() : VeskColors::ink(); }

void QrCode::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box = rect();
    QPainterPath ground;
    ground.addRoundedRect(box, 14, 14);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(ground, groundNow());
    if (!modules_.width) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    const int all = modules_.width + 2 * kQuiet;
    const int cell = std::max(1, int(std::floor(std::min(box.width(), box.height()) / all)));
    const int drawn = cell * all;
    const int left = int((box.width() - drawn) / 2) + cell * kQuiet;
    const int top = int((box.height() - drawn) / 2) + cell * kQuiet;
    const QColor dark = moduleNow();
    for (int y = 0; y < modules_.width; ++y)
        for (int x = 0; x < modules_.width; ++x)
            if (modules_.at(x, y)) p.fillRect(left + x * cell, top + y * cell, cell, cell, dark);
}

}  // namespace zenfa::kit
