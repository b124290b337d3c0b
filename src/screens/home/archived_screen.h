// The archived chats: the archived one-to-one chats and, while it is
// archived, the developer chat, in one animated list under the page bar.
// Rows open their chat; their menu takes a chat out of the archive. Changes
// made while the app is locked apply at once.
#pragma once

#include <QWidget>

#include "screens/home/chats_list.h"

namespace zenfa {
class AppState;
}

namespace zenfa::home {

class ArchivedScreen : public QWidget {
public:
    // With a state the page follows its changes; without one `setLines` feeds it.
    explicit ArchivedScreen(AppState* state, QWidget* parent = nullptr);
    void setLines(const std::vector<ContactPreview>& contacts, const std::optional<DevLine>& dev, bool quiet);
    ChatsList* list() const { return list_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    AppState* state_;
    ChatsList* list_;
};

}  // namespace zenfa::home
