// The one-line status under a contact's name on the contact page.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace zenfa {

// The localised texts the line is made of; English until the localisation
// layer installs its own.
struct ContactStatusWords {
    QString blocked = QStringLiteral("Blocked");
    QString keysVerifiedInPerson = QStringLiteral("Keys verified in person");
    QString waitingInRequests = QStringLiteral("Waiting in requests");
    // "Vouched by " and the names.
    std::function<QString(const QStringList&)> vouchedBy;
};
void setContactStatusWords(ContactStatusWords words);

// Blocked, then verified in person, then vouched by, then nothing for an
// accepted contact, else waiting in requests.
std::optional<QString> contactStatusLine(bool accepted, bool blocked, bool verified, const QStringList& vouchers);

}  // namespace zenfa
