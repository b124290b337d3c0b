// Signal sessions with single devices of an address, for one identity: the
// linked devices of a contact or of the user (devices 2 to 127) and, on a
// linked computer, the phone (device 1). It seals a text for one device or a
// burst of devices at one padded size, opens per-device frames with strict
// checks on openers, makes this installation's own "ZDB1" device bundles and
// builds sessions from another device's bundle. Operations on one (address,
// device) run one after another; different devices run side by side. Main
// thread only; library calls run on workers.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/signal/address_queue.h"
#include "app/signal/signal_session.h"

namespace zenfa {

// The address of the user's own devices.
inline constexpr const char* kOwnDevices = "_own_devices_";

class DeviceRefused : public std::runtime_error {
public:
    explicit DeviceRefused(std::string why) : std::runtime_error("DeviceRefused: " + why), reason(std::move(why)) {}
    std::string reason;
};

inline constexpr const char* kNotPqDevice = "a device session that is not pqxdh with spqr";
inline constexpr std::size_t kZdbLinkedSize = 1782;
inline constexpr std::size_t kZdbPhoneSize = 1749;

struct SealJob {
    std::int64_t device = 0;
    std::string peer;
    LsBytes pin;
    std::string plain;
};

struct SealOutcome {
    std::exception_ptr error;  // exactly one of error and wire is set
    std::optional<std::string> wire;
};

struct HeldDevice {
    std::int64_t device = 0;
    LsBytes key;  // empty when the stored session's key cannot be read
};

class DeviceSessions {
public:
    // Admits an opened frame: remote identity key, new record, opener, reg.
    // Throwing refuses the frame.
    using Admit = std::function<void(const LsBytes& identityKey, const LsBytes& record, bool opener,
                                     std::int64_t reg)>;

    // `identityDb` is the identity's database; with `db` set the session
    // records live in db's table "sessions" instead.
    DeviceSessions(SignalSession& signal, VeskDb& identityDb, VeskDb* db = nullptr, bool linked = false)
        : signal_(signal), identityDb_(identityDb), db_(db), linked_(linked) {}

    // Devices 2 to 127 always, device 1 only on a linked device.
    bool accepts(std::int64_t device) const { return (device >= 2 && device <= 127) || (device == 1 && linked_); }

    QCoro::Task<bool> has(std::string address, std::int64_t device);
    QCoro::Task<bool> answered(std::string address, std::int64_t device, LsBytes pin);
    QCoro::Task<std::string> seal(std::string address, std::int64_t device, std::string plain, LsBytes pin,
                                  std::optional<std::size_t> size = std::nullopt);
    QCoro::Task<std::vector<SealOutcome>> sealAll(std::vector<SealJob> jobs, std::size_t size = 0);
    QCoro::Task<std::size_t> burstSize(std::vector<SealJob> jobs);
    QCoro::Task<void> drop(std::string address, std::int64_t device);
    QCoro::Task<std::vector<HeldDevice>> held(std::string address);
    QCoro::Task<LsBytes> open(std::string addr, std::int64_t device, int type, LsBytes body, LsBytes pin,
                              Admit admit, std::int64_t reg);

    // Own bundles ("ZDB1"): a fresh one for a linked device, a last-resort
    // one, and the phone's own.
    QCoro::Task<LsBytes> makeBundle(std::int64_t device, std::optional<std::int64_t> now = std::nullopt);
    QCoro::Task<LsBytes> lastResortBundle(std::int64_t device, std::optional<std::int64_t> now = std::nullopt);
    QCoro::Task<LsBytes> phoneBundle(std::optional<std::int64_t> now = std::nullopt);
    // Builds a session from a listed device's bundle; true when one was made.
    QCoro::Task<bool> build(std::string address, std::int64_t device, LsBlock block, LsBytes key, std::int64_t reg,
                            bool rebuild = false);

    // Runs `op` in the serial chain of (address, device), for the steps of
    // the multi-device layer that must not interleave with a seal or open.
    template <typename T>
    QCoro::Task<T> serial(std::string address, std::int64_t device, std::function<QCoro::Task<T>()> op) {
        auto turn = co_await queues_.enter(serialKey(address, device));
        auto running = op();
        co_return co_await std::move(running);
    }

private:
    // The serial key (address, "/", device); DeviceRefused for a device this store does not take.
    std::string serialKey(const std::string& address, std::int64_t device) const;
    QCoro::Task<RowSql> sessionsSql();
    QCoro::Task<RowSql> identitySql();
    std::string sessionsPrefix() const { return db_ ? "" : signal_.prefix(); }
    QCoro::Task<std::optional<LsBytes>> loadRecord(const std::string& address, std::int64_t device);
    QCoro::Task<void> storeRecord(const std::string& address, std::int64_t device, const LsBytes& record);
    QCoro::Task<std::optional<std::size_t>> burstStep(const SealJob& job);
    QCoro::Task<std::string> sealInTurn(std::string address, std::int64_t device, std::string plain, LsBytes pin,
                                        std::optional<std::size_t> size);
    QCoro::Task<LsBytes> openInTurn(std::string addr, std::int64_t device, int type, LsBytes body, LsBytes pin,
                                    Admit admit, std::int64_t reg);
    QCoro::Task<LsBytes> zdb1(std::int64_t device, std::int64_t signedId, std::int64_t kyberId);
    void linkedOnly(std::int64_t device) const;

    SignalSession& signal_;
    VeskDb& identityDb_;
    VeskDb* db_;
    bool linked_;
    AddressQueue queues_;
};

}  // namespace zenfa
