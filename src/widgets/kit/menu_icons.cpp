#include "widgets/kit/menu_icons.h"

namespace zenfa::kit::icons {

const QStringList& chevronUp() { static const QStringList l{"M6 15l6-6 6 6"}; return l; }
const QStringList& reply() { static const QStringList l{"M10 8L5 12.5 10 17", "M5 12.5h9a5 5 0 0 1 5 5V19"}; return l; }
const QStringList& pin() {
    static const QStringList l{"M9 4h6", "M10 4v6l-3 4h10l-3-4V4", "M12 14v6"};
    return l;
}
const QStringList& bookmark() { static const QStringList l{"M7 4h10v16l-5-4-5 4z"}; return l; }
const QStringList& pencil() { static const QStringList l{"M4 20l1-4L16 5l3 3L8 19z", "M14 7l3 3"}; return l; }
const QStringList& bin() {
    static const QStringList l{"M5 7h14", "M10 4h4", "M7 7l1 13h8l1-13", "M10.5 11v5", "M13.5 11v5"};
    return l;
}
const QStringList& checkCircle() { static const QStringList l{"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18", "M8 12.5l3 3 5-6"}; return l; }

const QStringList& moreDots() {
    static const QStringList l{"M12 5.5v.01", "M12 12v.01", "M12 18.5v.01"};
    return l;
}
const QStringList& bell() { static const QStringList l{"M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z", "M10 20.5h4"}; return l; }
const QStringList& bellOff() {
    static const QStringList l{"M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z", "M10 20.5h4", "M4 4l16 16"};
    return l;
}
const QStringList& archive() { static const QStringList l{"M4 5h16v4H4z", "M5.5 9v10h13V9", "M10 13h4"}; return l; }
const QStringList& note() { static const QStringList l{"M5 4h14v11l-5 5H5z", "M14 20v-5h5", "M8.5 9h7"}; return l; }
const QStringList& sweep() { static const QStringList l{"M14 4l-4 9", "M6 13h9l2 7H4z"}; return l; }
const QStringList& blockSign() {
    static const QStringList l{"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18", "M5.6 5.6l12.8 12.8"};
    return l;
}
const QStringList& lock() {
    static const QStringList l{"M6 11h12v9H6z", "M8.5 11V8a3.5 3.5 0 0 1 7 0v3", "M12 14.5v2"};
    return l;
}
const QStringList& clock() {
    static const QStringList l{"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18", "M12 7v5l3 2"};
    return l;
}

const QStringList& person() {
    static const QStringList l{"M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8", "M4.5 20a7.5 7.5 0 0 1 15 0"};
    return l;
}
const QStringList& mask() {
    static const QStringList l{"M3 8c3-1.5 15-1.5 18 0v3c0 4-3 6-5 6-2.5 0-2.5-2-4-2s-1.5 2-4 2c-2 0-5-2-5-6z",
                               "M7 11h3", "M14 11h3"};
    return l;
}
const QStringList& info() {
    static const QStringList l{"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18", "M12 11v5.5", "M12 7.5v.01"};
    return l;
}
const QStringList& personOff() {
    static const QStringList l{"M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8", "M4.5 20a7.5 7.5 0 0 1 15 0", "M4 4l16 16"};
    return l;
}
const QStringList& keyOff() {
    static const QStringList l{"M8 9a4 4 0 1 0 0 8a4 4 0 1 0 0-8", "M11 12h9", "M17 12v3", "M20 12v2", "M4 4l16 16"};
    return l;
}
const QStringList& download() { static const QStringList l{"M12 4v11", "M7.5 10.5L12 15l4.5-4.5", "M5 19h14"}; return l; }
const QStringList& pause() { static const QStringList l{"M9 6v12", "M15 6v12"}; return l; }
const QStringList& play() { static const QStringList l{"M8 5.5v13l10.5-6.5z"}; return l; }

const QStringList& shieldCheck() {
    static const QStringList l{"M12 3l7 3v5c0 4.5-3 8-7 10-4-2-7-5.5-7-10V6z", "M9 12l2 2 4-4"};
    return l;
}
const QStringList& phoneLock() {
    static const QStringList l{"M7 3h10v18H7z", "M10 12h4v3.5h-4z", "M10.8 12v-1a1.2 1.2 0 0 1 2.4 0v1", "M11 18.5h2"};
    return l;
}

const QStringList& headset() {
    static const QStringList l{"M5 14v-2a7 7 0 0 1 14 0v2", "M5 14h3v5H5z", "M16 14h3v5h-3z", "M19 19a4 4 0 0 1-4 2h-2"};
    return l;
}

}  // namespace zenfa::kit::icons
