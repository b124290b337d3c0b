// Pieces shared by the computer's lock and passphrase pages: the column they
// stand in, their title, body and small texts, and the message line.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/kit/kit_text.h"
#include "widgets/kit/secret_field.h"

namespace zenfa::desk {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The page's middle column, at most 420 wide: flexible space above (`above`)
// and below (`below`) in the given weights.
class LockColumn : public QWidget {
public:
    LockColumn(int above, int below, QWidget* parent = nullptr);
    // Drops what the column holds and starts it empty.
    QVBoxLayout* restart();
    QWidget* content() const { return content_; }
    // Shows what the column was given at once, rather than on the next turn.
    void showAll();

private:
    QWidget* content_ = nullptr;
    QVBoxLayout* inner_ = nullptr;
};

kit::KitText* lockTitle(const QString& text);
kit::KitText* lockBody(const QString& text);
kit::KitText* lockSmall(const QString& text);
// The page's buttons: their taps do nothing while `busy` says so.
QWidget* primaryButton(const QString& label, std::function<bool()> busy, std::function<void()> act);
QWidget* outlinedButton(const QString& label, std::function<bool()> busy, std::function<void()> act);

// A passphrase field of the page: shown as the page's shared toggle says,
// disabled while busy; its eye runs `toggle`.
kit::SecretField* secretField(const QString& label, bool shown, bool busy, std::function<void()> toggle);

// The message in the error colour, centred; an empty line 14 high without one.
QWidget* messageLine(const std::optional<QString>& message);

}  // namespace zenfa::desk
