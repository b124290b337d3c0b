// The page on which two people compare their safety number and mark the
// contact as verified. The mark is bound to the key compared: when the
// contact's key moves while the page is open, the new number shows with a
// note, and a mark asked for the old key is refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>
#include <QCoroTask>

#include "screens/identity/page_frame.h"
#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

class AppState;

namespace kit {
class KitText;
}

// The twelve groups on their card; they turn green one after another when the
// contact becomes verified (700 ms) and back all at once (220 ms).
class SafetyNumberCard : public QWidget {
public:
    SafetyNumberCard(std::vector<std::string> groups, bool verified, QWidget* parent = nullptr);
    void setVerified(bool verified, bool animate);
    double markT() const { return mark_.value(); }
    // How far group i has turned at the mark's value t.
    static double groupT(int i, int count, double t, bool reversing);
    const std::vector<std::string>& groups() const { return groups_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<std::string> groups_;
    bool verified_;
    motion::Motion mark_;
};

class KeyVerificationScreen : public IdentityPage {
public:
    // What the page reads and writes; by default the current session's contacts.
    struct Source {
        std::function<QCoro::Task<std::optional<std::string>>(std::string peer)> heldKey;
        std::function<QCoro::Task<bool>(std::string peer)> isVerified;
        // False when the key no longer equals the one held (marking only).
        std::function<QCoro::Task<bool>(std::string peer, bool on, std::string key)> setVerified;
        std::function<QCoro::Task<void>()> refreshContacts;
    };
    static Source sessionSource();

    struct Args {
        std::string peer, name, ownKey, peerKey;
        bool verified = false;
    };
    KeyVerificationScreen(Args args, Source source, AppState* state, std::function<void()> close,
                          QWidget* parent = nullptr);
    ~KeyVerificationScreen() override;

    bool loaded() const { return loaded_; }
    bool verified() const { return verified_; }
    bool newNumber() const { return newNumber_; }
    const std::string& key() const { return key_; }
    // The number shown, "" while there is none.
    std::string shownNumber() const;
    SafetyNumberCard* card() const { return card_; }

    QCoro::Task<void> read();
    QCoro::Task<void> toggle();

private:
    void rebuild();

    Args args_;
    Source source_;
    std::string key_;
    bool verified_, loaded_ = false, newNumber_ = false, animateMark_ = false;
    int readGeneration_ = 0;
    QVBoxLayout* list_ = nullptr;
    SafetyNumberCard* card_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
