// The chat page tests' fixture: a page shown offscreen at 420 px wide, with
// its first reads settled.
#pragma once

#include <memory>

#include "chat_fixture.h"
#include "screens/chat/chat_page.h"

namespace zenfa::test {

class ChatPageFixture : public ChatFixture {
protected:
    // The page of `o` (the fixture's peer named "Mara" unless `o` says
    // otherwise) over `h`.
    std::unique_ptr<ChatPage> showPage(ChatOpen o, ChatHooks h, int height = 640) {
        if (o.peerId.empty()) o.peerId = peer;
        if (!o.nickname) o.nickname = "Mara";
        auto p = std::make_unique<ChatPage>(o, h);
        p->resize(420, height);
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->show();
        settle();
        return p;
    }
};

}  // namespace zenfa::test
