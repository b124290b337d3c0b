// The conversation page's views about the peer's key and introductions: the
// "Security code changed" banner over the thread, the card that stands in
// place of the composer while messages are held for a changed key or a heal,
// the line of a lost accept, and the card of an introduction. They hold no
// state; the page makes them anew whenever what they show changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "widgets/kit/bar_controls.h"

namespace zenfa {

namespace kit {
class KitText;
}

// Shield, "Security code changed", the reinstall line naming the peer, and
// Ok (only clears the mark) and Verify (opens the safety number).
class KeyChangedBanner : public kit::TintCard {
public:
    KeyChangedBanner(const QString& name, std::function<void()> onVerify, std::function<void()> onDismiss,
                     QWidget* parent = nullptr);
    QStringList lines() const;
    kit::BarButton* okButton() const { return ok_; }
    kit::BarButton* verifyButton() const { return verify_; }

private:
    std::vector<kit::KitText*> lines_;
    kit::BarButton *ok_ = nullptr, *verify_ = nullptr;
};

// While sends are held: for a changed key (no heal kind) the title, the held
// line and "Accept new key"; for a heal hold (kind 1: the peer set the app up
// again, any other: a new secure session) its title, the heal line and "Keep
// chatting". Both offer "Check the number".
class KeyHeldCard : public kit::RuledBar {
public:
    KeyHeldCard(const QString& name, std::optional<std::int64_t> heal, std::function<void()> onCheck,
                std::function<void()> onAccept, QWidget* parent = nullptr);
    QStringList lines() const;
    kit::BarButton* checkButton() const { return check_; }
    kit::BarButton* acceptButton() const { return accept_; }

private:
    std::vector<kit::KitText*> lines_;
    kit::BarButton *check_ = nullptr, *accept_ = nullptr;
};

// "They may not know you accepted" with its Try again.
class AckLostLine : public kit::TintCard {
public:
    explicit AckLostLine(std::function<void()> onRetry, QWidget* parent = nullptr);
    QString line() const;
    kit::BarButton* retryButton() const { return retry_; }

private:
    kit::KitText* line_ = nullptr;
    kit::BarButton* retry_ = nullptr;
};

// Who introduced the peer, and the line asking to say hello.
class IntroBanner : public kit::TintCard {
public:
    IntroBanner(const std::vector<std::string>& vouches, bool voucherVerified, QWidget* parent = nullptr);
    QStringList lines() const;
    bool voucherVerified() const { return verified_; }

private:
    std::vector<kit::KitText*> lines_;
    bool verified_;
};

// The glyphs the key views draw.
const QStringList& shieldQuestionIcon();

}  // namespace zenfa
