// The pad of the security card: the user types each of their other PINs
// once so the lock can move them into the current table. PINs of at least 4
// characters; the line under the title tells what the last one did, and the
// too-many-tries line while a hold runs. Done marks the card finished and
// closes the pad.
#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/lock/pass_rules.h"
#include "core/runtime/clock.h"

namespace zenfa {

class LockState;
enum class CardAnswer;

namespace kit {
class KitText;
class PinDots;
class PinPad;
class VeskPrimaryButton;
}  // namespace kit

class CardPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLength = 4;

    CardPad(LockState& state, std::function<void()> close, QWidget* parent = nullptr);
    ~CardPad() override;

    QString line() const;
    int typed() const;
    bool busy() const { return busy_; }
    kit::PinPad* pad() const { return pad_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void digit(const QString& d);
    void back();
    void submit();
    void finish();
    void refresh();
    QString lineNow() const;

    LockState& state_;
    std::function<void()> close_;
    PinShield shield_;
    QString text_;
    std::optional<CardAnswer> last_;
    bool busy_ = false;
    kit::KitText* title_;
    kit::KitText* line_;
    kit::PinDots* dots_;
    kit::PinPad* pad_;
    kit::VeskPrimaryButton* done_;
    Timer holdTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The line about the platform PIN key's state; the computer has no such key,
// so no note, and the busy line stands for every other.
QString keyNoteLine(const LockState& state);

}  // namespace zenfa
