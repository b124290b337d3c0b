// Stroke icons of the message menus, the find head and the pins of a chat,
// on the 24-unit grid of the kit's icons.
#pragma once

#include <QStringList>

namespace zenfa::kit::icons {

const QStringList& chevronUp();
const QStringList& reply();
const QStringList& pin();
const QStringList& bookmark();
const QStringList& pencil();
const QStringList& bin();
const QStringList& checkCircle();
const QStringList& moreDots();
const QStringList& bell();
const QStringList& bellOff();
const QStringList& archive();
const QStringList& note();
const QStringList& sweep();
const QStringList& blockSign();
const QStringList& lock();
const QStringList& clock();
// The developer chat: the everyday person, the anonymous mask, the info
// mark, and the crossed-out person and key of a chat that can only be read.
const QStringList& person();
const QStringList& mask();
const QStringList& info();
const QStringList& personOff();
const QStringList& keyOff();
// The chat head: a verified contact, a chat whose screenshots are blocked.
const QStringList& shieldCheck();
// A row that came through the developer chat: the support agent.
const QStringList& headset();
const QStringList& phoneLock();
// A file that waits: to get, being fetched (pause), paused (go on).
const QStringList& download();
const QStringList& pause();
const QStringList& play();

}  // namespace zenfa::kit::icons
