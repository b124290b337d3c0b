// The people section of the search page: the "People" label, one view for
// the state of the handle lookup (the ask card, the bar while it runs with a
// line after 10 s, the reason nothing came, the found handles, or the Tor
// banner when the network is not up), and the footnote. A new state of the
// lookup cross-fades its view (200 ms, at once under reduced motion) while
// the section's height eases to the new view's (240 ms, from the top).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/contacts/handle_registry.h"

namespace zenfa::kit {
class PressScale;
}

namespace zenfa::home {

struct PeopleView {
    std::string query;     // the cleaned people query of the field
    bool asked = false;    // the latest lookup was for this query
    bool busy = false;     // a lookup runs
    bool slow = false;     // it has run for 10 s
    bool offline = false;  // the network services are not ready
    std::vector<PublicHandle> found;
    PeopleError error = PeopleError::none;
};

// "ask", "busy", "slow", "msg" + the error's name, "people" + the count, or "needs-tor".
std::string peopleViewKey(const PeopleView& v);
std::string_view peopleErrorName(PeopleError e);

class PeopleSection : public QWidget {
public:
    struct Actions {
        std::function<void()> ask;
        std::function<void(const PublicHandle&)> openPerson;
        std::function<void()> addContact;
    };
    PeopleSection(const PeopleView& view, Actions actions, QWidget* parent = nullptr);
    // The lookup moved on: a view of another key takes the old one's place
    // with a cross-fade; the same key is drawn again in place.
    void setView(const PeopleView& view);
    const std::string& shownKey() const { return key_; }
    // The section's taps in order: the ask card, the found handles or the banner.
    const std::vector<QPointer<kit::PressScale>>& taps() const { return taps_; }
    // How far the shown view has come in, 0 to 1 (1 at rest), and the old
    // view's opacity while it fades out (0 once it is gone).
    double shownOpacity() const;
    double leavingOpacity() const;

private:
    class FadeBox;
    QWidget* makeBody(const PeopleView& view);

    Actions actions_;
    std::string key_;
    std::vector<QPointer<kit::PressScale>> taps_;
    FadeBox* box_ = nullptr;
};

}  // namespace zenfa::home
