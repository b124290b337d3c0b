// The page for adding each other by a short code: two tabs, "Show a code"
// (the code panel, whose code lives on in the program while the page is
// closed) and "Enter one" (the entry, whose run goes with it). The page
// closes once a pairing has added the contact.
#pragma once

#include <functional>

#include "screens/identity/page_frame.h"
#include "screens/identity/pair_views.h"

namespace zenfa {

namespace kit {
class FaceSwap;
class PillTabs;
}  // namespace kit

class PairCodeScreen : public IdentityPage {
public:
    struct Sources {
        PairCodePanel::Sources panel;  // its ports serve the entry too
    };
    PairCodeScreen(Sources sources, bool enterFirst, std::function<void()> close, QWidget* parent = nullptr);

    bool sharing() const { return sharing_; }
    void setSharing(bool sharing);
    kit::PillTabs* tabs() const { return tabs_; }
    PairCodePanel* panel() const;
    PairJoin* entry() const;

private:
    QWidget* side();
    void added(const std::string& said, bool toast);

    Sources sources_;
    bool sharing_;
    kit::PillTabs* tabs_ = nullptr;
    kit::FaceSwap* side_ = nullptr;
};

}  // namespace zenfa
