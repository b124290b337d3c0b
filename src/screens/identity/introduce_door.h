// The way into introducing from a chat: the menu row "Introduce to…" of a
// contact (inactive with "Accept them first" until the contact is accepted),
// and the introduce sheet over the running program's contacts.
#pragma once

#include <string>

#include <QWidget>

#include "widgets/kit/desk_menu.h"

namespace zenfa {

// Opens the sheet for `peer` with the contact lines, the introduction and the
// weekly budget of the container shown now; nothing without a running state.
void introduceContact(QWidget* context, const std::string& peer, const std::string& name);

// The chat menu's row for a contact that is not blocked.
kit::DeskMenuItem introduceMenuItem(QWidget* context, const std::string& peer, const std::string& name,
                                    bool accepted);

}  // namespace zenfa
