// The page with every way to be added: the own face and id words, the handle
// when one is claimed, the QR code of the own invite for someone in the same
// room, and the invite link to copy for someone elsewhere.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "screens/identity/page_frame.h"

namespace zenfa {

namespace kit {
class QrCode;
class VeskPrimaryButton;
}  // namespace kit

class MyZenfaScreen : public IdentityPage {
public:
    struct Sources {
        std::function<std::string()> id;    // three words, or ""
        std::function<std::string()> link;  // the own invite link, "" while absent
        std::function<std::optional<std::string>()> handle;
        std::function<std::optional<long long>()> avatar;
    };
    MyZenfaScreen(Sources sources, std::function<void()> close, QWidget* parent = nullptr);

    // Reads the link again (it may have become ready).
    void refresh();
    const std::string& shownLink() const { return link_; }
    kit::QrCode* qr() const { return qr_; }
    int linkCopies() const { return copies_; }
    void copyLink();

private:
    Sources sources_;
    std::string link_;
    kit::QrCode* qr_ = nullptr;
    kit::VeskPrimaryButton* copy_ = nullptr;
    class LinkBox* box_ = nullptr;
    int copies_ = 0;
};

}  // namespace zenfa
