// The static page of the program's five promises and the honest part.
#pragma once

#include <functional>

#include "screens/identity/page_frame.h"

namespace zenfa {

class WhyZenfaScreen : public IdentityPage {
public:
    explicit WhyZenfaScreen(std::function<void()> close, QWidget* parent = nullptr);
};

}  // namespace zenfa
