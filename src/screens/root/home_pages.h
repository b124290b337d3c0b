// The home's pages that come from the own identity screens: the "me" tab's
// profile page, the pages it leads to, and the add button's sheet.
#pragma once

#include <QWidget>

#include "screens/home/home_screen.h"

namespace zenfa {

// The "me" tab's profile page over the state alive when it is built, or
// nullptr without one.
QWidget* profileTabPage(const home::TabHost& host);

// Gives the home the profile page as its "me" tab and the add-contact sheet
// as its add button.
void wireHomePages();

}  // namespace zenfa
