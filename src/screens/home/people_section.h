// The people section of the search page: the "People" label, one view for
// the state of the handle lookup (the ask card, the bar while it runs with a
// line after 10 s, the reason nothing came, the found handles, or the Tor
// banner when the network is not up), and the footnote.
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
    const std::string& shownKey() const { return key_; }
    // The section's taps in order: the ask card, the found handles or the banner.
    const std::vector<QPointer<kit::PressScale>>& taps() const { return taps_; }

private:
    std::string key_;
    std::vector<QPointer<kit::PressScale>> taps_;
};

}  // namespace zenfa::home
