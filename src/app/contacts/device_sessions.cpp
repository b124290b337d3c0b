#include "app/contacts/device_sessions.h"

#include <sodium.h>

#include <algorithm>

#include "app/contacts/invite_format.h"
#include "core/runtime/clock.h"
#include "core/runtime/worker.h"
#include "core/util/encoding.h"
#include "core/util/secure_bytes.h"
#include "core/wire/padding.h"

namespace zenfa {
namespace {

bool postQuantum(const LsSessionInfo& info) { return info.current && info.current->version > 3 && info.spqr; }

void requirePq(const ZenfaSignal& lib, const LsBytes& record) {
    if (!postQuantum(lib.sessionInfo(record))) throw ClassicRefused(kNotPqDevice);
}

// The message type the next seal would give (3 an opener, 2 an ordinary
// message); the trial's record is dropped, so the ratchet does not move.
std::uint32_t trialType(const ZenfaSignal& lib, const LsIdentity& identity, std::int64_t regId, const LsBytes& record,
                        const LsBytes& pin) {
    const std::uint8_t zero = 0;
    return lib
        .encrypt(identity, regId, record, std::span<const std::uint8_t>(&zero, 1), Clock::current().nowMs(), pin)
        .type;
}

LsBytes sha256(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, a.data(), a.size());
    crypto_hash_sha256_update(&state, b.data(), b.size());
    LsBytes out(crypto_hash_sha256_BYTES);
    crypto_hash_sha256_final(&state, out.data());
    return out;
}

template <typename F>
auto onLib(SignalSession& signal, F work) -> QCoro::Task<std::invoke_result_t<F&, ZenfaSignal&>> {
    ZenfaSignal* lib = &signal.lib();
    auto running = runOnWorker([lib, work = std::move(work)]() mutable { return work(*lib); });
    co_return co_await std::move(running);
}

struct OpenerLook {
    LsPreKeyMessageInfo info;
    bool known = false;
    LsBytes fingerprint;
};

}  // namespace

std::string DeviceSessions::serialKey(const std::string& address, std::int64_t device) const {
    if (!accepts(device)) throw DeviceRefused("device " + std::to_string(device) + " is not one for this store");
    return address + "/" + std::to_string(device);
}

QCoro::Task<RowSql> DeviceSessions::sessionsSql() {
    auto opening = (db_ ? *db_ : identityDb_).open();
    DbHandle handle = co_await std::move(opening);
    co_return RowSql(std::move(handle));
}

QCoro::Task<RowSql> DeviceSessions::identitySql() {
    auto opening = identityDb_.open();
    DbHandle handle = co_await std::move(opening);
    co_return RowSql(std::move(handle));
}

QCoro::Task<std::optional<LsBytes>> DeviceSessions::loadRecord(const std::string& address, std::int64_t device) {
    auto opening = sessionsSql();
    RowSql db = co_await std::move(opening);
    co_return LsSessionStore(db, signal_.ident(), sessionsPrefix()).load(address, device);
}

QCoro::Task<void> DeviceSessions::storeRecord(const std::string& address, std::int64_t device, const LsBytes& record) {
    auto opening = sessionsSql();
    RowSql db = co_await std::move(opening);
    LsSessionStore(db, signal_.ident(), sessionsPrefix()).store(address, record, device);
}

QCoro::Task<bool> DeviceSessions::has(std::string address, std::int64_t device) {
    auto loading = loadRecord(address, device);
    const std::optional<LsBytes> record = co_await std::move(loading);
    co_return record.has_value();
}

QCoro::Task<bool> DeviceSessions::answered(std::string address, std::int64_t device, LsBytes pin) {
    auto turn = co_await queues_.enter(serialKey(address, device));
    auto loading = loadRecord(address, device);
    const std::optional<LsBytes> record = co_await std::move(loading);
    if (!record) co_return false;
    const LsIdentity identity = signal_.identity();
    const std::int64_t regId = signal_.registrationId();
    auto trying = onLib(signal_, [=](ZenfaSignal& lib) { return trialType(lib, identity, regId, *record, pin); });
    const std::uint32_t type = co_await std::move(trying);
    co_return type == 2;
}

QCoro::Task<std::optional<std::size_t>> DeviceSessions::burstStep(const SealJob& job) {
    auto turn = co_await queues_.enter(serialKey(job.peer, job.device));
    auto loading = loadRecord(job.peer, job.device);
    const std::optional<LsBytes> record = co_await std::move(loading);
    if (!record) co_return std::nullopt;
    const LsIdentity identity = signal_.identity();
    const std::int64_t regId = signal_.registrationId();
    auto trying = onLib(signal_, [=, pin = job.pin](ZenfaSignal& lib) {
        return trialType(lib, identity, regId, *record, pin);
    });
    const std::uint32_t type = co_await std::move(trying);
    if (type == 3) {
        if (wire::padSealOpener(job.plain)) co_return kOpenerClass;
        co_return std::nullopt;
    }
    co_return wire::utf8Length(wire::padSeal(job.plain));
}

QCoro::Task<std::size_t> DeviceSessions::burstSize(std::vector<SealJob> jobs) {
    std::size_t most = 0;
    for (const SealJob& job : jobs) {
        try {
            auto stepping = burstStep(job);
            const std::optional<std::size_t> size = co_await std::move(stepping);
            if (size) most = std::max(most, *size);
        } catch (...) {
        }
    }
    co_return most;
}

QCoro::Task<std::string> DeviceSessions::seal(std::string address, std::int64_t device, std::string plain, LsBytes pin,
                                              std::optional<std::size_t> size) {
    auto turn = co_await queues_.enter(serialKey(address, device));
    auto sealing = sealInTurn(address, device, std::move(plain), std::move(pin), size);
    co_return co_await std::move(sealing);
}

QCoro::Task<std::string> DeviceSessions::sealInTurn(std::string address, std::int64_t device, std::string plain,
                                                    LsBytes pin, std::optional<std::size_t> size) {
    auto loading = loadRecord(address, device);
    const std::optional<LsBytes> record = co_await std::move(loading);
    if (!record) throw LsError(5);
    const LsIdentity identity = signal_.identity();
    const std::int64_t regId = signal_.registrationId();
    auto trying = onLib(signal_, [=](ZenfaSignal& lib) { return trialType(lib, identity, regId, *record, pin); });
    const std::uint32_t type = co_await std::move(trying);
    std::string padded;
    if (type == 3) {
        std::optional<std::string> opener;
        if (!size || *size == kOpenerClass) opener = wire::padSealOpener(plain);
        if (!opener) throw WaitsForAnswer();
        padded = std::move(*opener);
    } else {
        padded = size ? wire::padSealTo(plain, *size) : wire::padSeal(plain);
    }
    wipe(plain);
    auto sealing = onLib(signal_, [=, text = lsBytes(std::string_view(padded))](ZenfaSignal& lib) mutable {
        try {
            LsSealed sealed = lib.encrypt(identity, regId, *record, lsSpan(text), Clock::current().nowMs(), pin);
            wipe(text.data(), text.size());
            return sealed;
        } catch (...) {
            wipe(text.data(), text.size());
            throw;
        }
    });
    wipe(padded);
    LsSealed sealed = co_await std::move(sealing);
    auto storing = storeRecord(address, device, sealed.record);
    co_await std::move(storing);
    LsBytes framed;
    framed.reserve(sealed.ciphertext.size() + 1);
    framed.push_back(static_cast<std::uint8_t>(sealed.type));
    framed.insert(framed.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    co_return toBase64(lsSpan(framed));
}

QCoro::Task<std::vector<SealOutcome>> DeviceSessions::sealAll(std::vector<SealJob> jobs, std::size_t size) {
    auto sizing = burstSize(jobs);
    const std::size_t burst = std::max(co_await std::move(sizing), size);
    std::vector<SealOutcome> out;
    for (SealJob& job : jobs) {
        SealOutcome outcome;
        try {
            auto sealing = seal(job.peer, job.device, std::move(job.plain), job.pin,
                                burst ? std::optional<std::size_t>(burst) : std::nullopt);
            outcome.wire = co_await std::move(sealing);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        out.push_back(std::move(outcome));
    }
    co_return out;
}

QCoro::Task<void> DeviceSessions::drop(std::string address, std::int64_t device) {
    auto turn = co_await queues_.enter(serialKey(address, device));
    auto opening = sessionsSql();
    RowSql db = co_await std::move(opening);
    LsSessionStore(db, signal_.ident(), sessionsPrefix()).remove(address, device);
}

QCoro::Task<std::vector<HeldDevice>> DeviceSessions::held(std::string address) {
    auto opening = sessionsSql();
    RowSql db = co_await std::move(opening);
    LsSessionStore store(db, signal_.ident(), sessionsPrefix());
    std::vector<std::pair<std::int64_t, std::optional<LsBytes>>> records;
    for (std::int64_t device : store.subDeviceSessions(address))
        if (accepts(device)) records.emplace_back(device, store.load(address, device));
    auto reading = onLib(signal_, [records](ZenfaSignal& lib) {
        std::vector<HeldDevice> out;
        for (const auto& [device, record] : records) {
            HeldDevice held{device, {}};
            try {
                if (record) held.key = lib.sessionInfo(*record).peerIdentity.value_or(LsBytes{});
            } catch (const LsError&) {
            }
            out.push_back(std::move(held));
        }
        return out;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<LsBytes> DeviceSessions::open(std::string addr, std::int64_t device, int type, LsBytes body, LsBytes pin,
                                          Admit admit, std::int64_t reg) {
    auto turn = co_await queues_.enter(serialKey(addr, device));
    auto opening = openInTurn(addr, device, type, std::move(body), std::move(pin), std::move(admit), reg);
    co_return co_await std::move(opening);
}

QCoro::Task<LsBytes> DeviceSessions::openInTurn(std::string addr, std::int64_t device, int type, LsBytes body,
                                                LsBytes pin, Admit admit, std::int64_t reg) {
    auto loading = loadRecord(addr, device);
    const std::optional<LsBytes> stored = co_await std::move(loading);
    const LsIdentity identity = signal_.identity();
    const std::int64_t regId = signal_.registrationId();
    const std::int64_t ident = signal_.ident();
    const std::string prefix = signal_.prefix();

    if (type != 3) {
        if (!stored) throw LsError(5);
        auto decrypting = onLib(signal_, [=](ZenfaSignal& lib) {
            return lib.decryptSignal(identity, regId, *stored, lsSpan(body), pin);
        });
        LsOpened got = co_await std::move(decrypting);
        if (!lsEqual(lsSpan(got.peerIdentity), lsSpan(pin))) throw LsError(7);
        try {
            if (admit) admit(got.peerIdentity, got.record, false, reg);
        } catch (...) {
            wipe(got.plaintext.data(), got.plaintext.size());
            throw;
        }
        auto storing = storeRecord(addr, device, got.record);
        co_await std::move(storing);
        co_return std::move(got.plaintext);
    }

    auto looking = onLib(signal_, [=](ZenfaSignal& lib) {
        OpenerLook look;
        look.info = lib.preKeyMessageInfo(lsSpan(body));
        if (look.info.registrationId != static_cast<std::uint64_t>(reg))
            throw DeviceRefused("an opener under another registration id");
        if (!look.info.kyberPreKeyId) throw ClassicRefused("an opener without the pq prekey");
        look.known = stored && lib.sessionInfo(*stored).holds(look.info.version, look.info.baseKey);
        SignalSession::OpenerParts parts = SignalSession::strictOpener(lsSpan(body));
        if (!lsEqual(lsSpan(parts.baseKey), lsSpan(look.info.baseKey)) ||
            !lsEqual(lsSpan(parts.identityKey), lsSpan(look.info.identityKey)))
            throw LsError(4);
        look.fingerprint = sha256(lsSpan(parts.baseKey), lsSpan(parts.message));
        return look;
    });
    OpenerLook look = co_await std::move(looking);
    const LsPreKeyMessageInfo& info = look.info;
    const std::int64_t kyberId = *info.kyberPreKeyId;

    auto opening = identitySql();
    RowSql idDb = co_await std::move(opening);
    LsKyberPreKeyStore kyber(idDb, ident, prefix);
    if (kyber.wasRead(kyberId, lsSpan(look.fingerprint))) throw LsError(6);
    std::optional<LsBytes> kyberRecord, oneTimeRecord, signedRecord;
    if (!look.known) {
        if (kyber.wasUsed(kyberId, lsSpan(info.baseKey))) throw LsError(6);
        const std::optional<std::string> use = kyber.useOf(kyberId);
        if (!use || (*use != "session" && *use != "heal" && *use != "pool"))
            throw DeviceRefused("an opener on a key not made for devices");
        kyberRecord = kyber.load(kyberId);
        if (info.preKeyId) oneTimeRecord = LsPreKeyStore(idDb, ident, prefix).load(*info.preKeyId);
        signedRecord = LsSignedPreKeyStore(idDb, ident, prefix).load(info.signedPreKeyId);
    }
    auto decrypting = onLib(signal_, [=](ZenfaSignal& lib) {
        LsOpened o = lib.decryptPreKey(identity, regId, stored, lsSpan(body), kyberRecord, pin, oneTimeRecord,
                                       signedRecord);
        try {
            requirePq(lib, o.record);
        } catch (...) {
            wipe(o.plaintext.data(), o.plaintext.size());
            throw;
        }
        return o;
    });
    LsOpened o = co_await std::move(decrypting);
    try {
        if (!lsEqual(lsSpan(o.peerIdentity), lsSpan(pin))) throw LsError(7);
        if (admit) admit(o.peerIdentity, o.record, true, reg);
    } catch (...) {
        wipe(o.plaintext.data(), o.plaintext.size());
        throw;
    }
    if (db_) {
        auto storing = storeRecord(addr, device, o.record);
        co_await std::move(storing);
    }
    idDb.transaction([&] {
        if (!db_) LsSessionStore(idDb, ident, prefix).store(addr, o.record, device);
        if (o.usedPreKeyId) LsPreKeyStore(idDb, ident, prefix).remove(*o.usedPreKeyId);
        if (o.usedKyberPreKeyId) kyber.markUsed(*o.usedKyberPreKeyId, info.signedPreKeyId, lsSpan(info.baseKey));
        kyber.markRead(kyberId, lsSpan(look.fingerprint));
    });
    co_return std::move(o.plaintext);
}

void DeviceSessions::linkedOnly(std::int64_t device) const {
    if (device < 2 || device > 127) throw DeviceRefused("device " + std::to_string(device) + " is not a linked device");
}

QCoro::Task<LsBytes> DeviceSessions::zdb1(std::int64_t device, std::int64_t signedId, std::int64_t kyberId) {
    auto readingSigned = signal_.ownPreKeyPublic(1, signedId);
    LsPreKey spk = co_await std::move(readingSigned);
    auto readingKyber = signal_.ownPreKeyPublic(2, kyberId);
    LsPreKey kyber = co_await std::move(readingKyber);
    spk.id = static_cast<std::uint32_t>(signedId);
    kyber.id = static_cast<std::uint32_t>(kyberId);
    std::optional<LsBytes> key;
    if (device != 1) key = signal_.identity().publicKey;
    LsBytes block = bundleBlock(kyber, static_cast<std::uint32_t>(signal_.registrationId()), spk,
                                static_cast<std::uint32_t>(device), std::nullopt, key);
    LsBytes out = lsBytes(std::string_view("ZDB1"));
    out.push_back(0x01);
    out.insert(out.end(), block.begin(), block.end());
    co_return out;
}

QCoro::Task<LsBytes> DeviceSessions::makeBundle(std::int64_t device, std::optional<std::int64_t> now) {
    linkedOnly(device);
    auto current = signal_.sessionPreKeysForUse(now);
    const SessionPreKeyIds ids = co_await std::move(current);
    auto making = signal_.makePoolKyber(now);
    const std::int64_t kyberId = co_await std::move(making);
    auto writing = zdb1(device, ids.signedId, kyberId);
    co_return co_await std::move(writing);
}

QCoro::Task<LsBytes> DeviceSessions::lastResortBundle(std::int64_t device, std::optional<std::int64_t> now) {
    linkedOnly(device);
    auto current = signal_.sessionPreKeysForUse(now);
    const SessionPreKeyIds ids = co_await std::move(current);
    auto writing = zdb1(device, ids.signedId, ids.kyberId);
    co_return co_await std::move(writing);
}

QCoro::Task<LsBytes> DeviceSessions::phoneBundle(std::optional<std::int64_t> now) {
    if (linked_) throw DeviceRefused("a linked device is not the phone");
    auto current = signal_.sessionPreKeysForUse(now);
    const SessionPreKeyIds ids = co_await std::move(current);
    auto making = signal_.makePoolKyber(now);
    const std::int64_t kyberId = co_await std::move(making);
    auto writing = zdb1(1, ids.signedId, kyberId);
    co_return co_await std::move(writing);
}

QCoro::Task<bool> DeviceSessions::build(std::string address, std::int64_t device, LsBlock block, LsBytes key,
                                        std::int64_t reg, bool rebuild) {
    auto turn = co_await queues_.enter(serialKey(address, device));
    if (block.deviceId != device || block.registrationId != reg || block.deviceKey.has_value() != (device != 1) ||
        !lsEqual(lsSpan(block.bundle.identityKey), lsSpan(key)))
        throw DeviceRefused("a bundle that is not the listed device");
    auto loading = loadRecord(address, device);
    const std::optional<LsBytes> stored = co_await std::move(loading);
    bool sameKey = false;
    if (stored) {
        auto reading = onLib(signal_, [record = *stored](ZenfaSignal& lib) -> std::optional<LsBytes> {
            try {
                return lib.sessionInfo(record).peerIdentity;
            } catch (const LsError&) {
                return std::nullopt;
            }
        });
        const std::optional<LsBytes> peer = co_await std::move(reading);
        sameKey = peer && lsEqual(lsSpan(*peer), lsSpan(key));
    }
    if (sameKey && !rebuild) co_return false;
    const std::optional<LsBytes> handed = sameKey ? stored : std::nullopt;
    const LsIdentity identity = signal_.identity();
    const std::int64_t regId = signal_.registrationId();
    auto building = onLib(signal_, [=](ZenfaSignal& lib) {
        auto made = lib.sessionFromBundle(identity, regId, handed, block.bundle, Clock::current().nowMs(), key);
        requirePq(lib, made.first);
        return made;
    });
    const auto [record, remote] = co_await std::move(building);
    if (!lsEqual(lsSpan(remote), lsSpan(key))) throw LsError(7);
    auto storing = storeRecord(address, device, record);
    co_await std::move(storing);
    co_return true;
}

}  // namespace zenfa
