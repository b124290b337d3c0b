// The runs that show a pair code, kept for the whole program: a code stays
// valid, and its countdown goes on, while the panel that shows it is closed
// and opened again. One run per container (the everyday, decoy and vault
// identities each have at most one code at a time); a new code replaces the
// container's old one and cancels it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QObject>

#include "app/contacts/pair_codes.h"

namespace zenfa {

class PairCodes : public QObject {
    Q_OBJECT
public:
    explicit PairCodes(QObject* parent = nullptr) : QObject(parent) {}
    ~PairCodes() override;

    // The holder of `owner` (the application state), made with its first use
    // and gone with the owner.
    static PairCodes& heldBy(QObject& owner);

    // Cancels the run kept for `box`, keeps a new code-showing run in its
    // place, notifies once and answers the new run (not started yet).
    PairRun& begin(const std::string& box, PairHooks hooks);
    PairRun* of(const std::string& box) const;
    // Cancels and lets go of the run kept for `box`; notifies when there was one.
    void drop(const std::string& box);
    void dropAll();

    // Whole seconds until the run burns, a started second counting as whole;
    // 0 without an expiry or once it has passed.
    static std::int64_t left(const PairRun& run);

signals:
    void changed();

private:
    std::map<std::string, std::unique_ptr<PairRun>> runs_;
};

}  // namespace zenfa
