// A QR code of a text (an invite link, a profile link): the modules drawn as
// sharp squares with a quiet zone of four modules, dark on light in both
// palettes so that any camera reads it. The colours are read while painting.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

namespace zenfa::kit {

// The modules of the code, row by row (true is dark), without the quiet zone;
// empty when the text cannot be encoded.
struct QrModules {
    int width = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
QrModules qrModules(const std::string& text);

class QrCode : public QWidget {
public:
    static constexpr int kQuiet = 4;

    explicit QrCode(const std::string& text = {}, int side = 220, QWidget* parent = nullptr);
    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    const QrModules& modules() const { return modules_; }
    QSize sizeHint() const override { return QSize(side_, side_); }
    QColor groundNow() const;
    QColor moduleNow() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string text_;
    QrModules modules_;
    int side_;
};

}  // namespace zenfa::kit
