// Contact status line.
#include "widgets/theme/contact_status_line.h"

namespace zenfa {
namespace {

// English form of the vouched-by line until the localised one is installed.
QString englishVouchedBy(const QStringList& names) {
    if (names.isEmpty()) return QString();
    QString line = QStringLiteral("Vouched by ");
    if (names.size() == 1) return line + names[0];
    if (names.size() == 2) return line + names[0] + " and " + names[1];
    const int rest = int(names.size()) - 2;
    return line + names[0] + ", " + names[1] + " and " + QString::number(rest) + (rest == 1 ? " other" : " others") +
           " you know";
}

ContactStatusWords& words() {
    static ContactStatusWords w;
    return w;
}

}  // namespace

void setContactStatusWords(ContactStatusWords w) { words() = std::move(w); }

std::optional<QString> contactStatusLine(bool accepted, bool blocked, bool verified, const QStringList& vouchers) {
    const ContactStatusWords& w = words();
    if (blocked) return w.blocked;
    if (verified) return w.keysVerifiedInPerson;
    if (!vouchers.isEmpty()) return w.vouchedBy ? w.vouchedBy(vouchers) : englishVouchedBy(vouchers);
    if (accepted) return std::nullopt;
    return w.waitingInRequests;
}

}  // namespace zenfa
