// Calls on the secure key store from the main thread: each runs on a worker,
// marks the store as slow after 30 s and fails with KeyStoreStuck after 45 s.
#pragma once

#include <optional>
#include <string>

#include <QCoroTask>

namespace zenfa {

QCoro::Task<std::optional<std::string>> keyStoreRead(std::string entry);
QCoro::Task<void> keyStoreWrite(std::string entry, std::string value);
// True while a key-store call has run for more than 30 s.
bool keyStoreSlow();

}  // namespace zenfa
