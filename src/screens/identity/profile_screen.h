// The user's own profile: the face (tap to change it), the id words and the
// onion address to copy, the ways to be added and the support card.
#pragma once

#include "core/runtime/clock.h"

#include <functional>
#include <optional>
#include <string>

#include "screens/identity/page_frame.h"

namespace zenfa {

namespace onboard {
class Timeline;
}

// The face's size at entrance value `intro`: it grows in over the first
// 70 % with a slight overshoot.
double faceGrowth(double intro);

class ProfileScreen : public IdentityPage {
public:
    struct Sources {
        std::function<std::string()> shownId;  // the id words shown (a linked computer shows its phone's)
        std::function<std::string()> sessionId;
        std::function<std::string()> onion;
        std::function<std::optional<long long>()> avatar;
        std::function<bool()> linkedComputer;  // this computer is linked to a phone
        std::function<bool()> hasPhoto;
        // Where the page leads; an unset one is not offered.
        std::function<void()> openFaces, openPhotoSheet, openSettings, openMyZenfa, addContact, support;
    };
    ProfileScreen(Sources sources, QWidget* parent = nullptr);

    int idCopies() const { return idCopies_; }
    int onionCopies() const { return onionCopies_; }
    void faceTapped();
    // Reads the state again (the face may have changed).
    void rebuild();

    static constexpr Millis kIntro{700};

protected:
    void showEvent(QShowEvent* e) override;

private:
    void copy(const QString& text, const QString& label, bool onion);

    Sources sources_;
    QVBoxLayout* list_ = nullptr;
    int idCopies_ = 0, onionCopies_ = 0;
    // The page's entrance, played once when it is first shown.
    onboard::Timeline* intro_ = nullptr;
    bool introStarted_ = false;
};

}  // namespace zenfa
