// The decoy container, its quiet identity, and the identity and invite the
// current session presents.
#include <exception>
#include <random>

#include <QUrl>
#include <sodium.h>

#include "app/contacts/invite_format.h"
#include "app/contacts/invite_upkeep.h"
#include "app/db/rows/identity_rows.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/shredding.h"
#include "app/signal/signal_session.h"
#include "app/session/app_state_session.h"
#include "app/session/hook_calls.h"
#include "app/state/app_state.h"
#include "core/fs/file_system.h"
#include "core/runtime/worker.h"

namespace zenfa {

using hooked::callIf;
using hooked::WipedText;

namespace {

std::string queryComponent(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

double secureFraction() {
    if (sodium_init() < 0) return 0.0;
    return static_cast<double>(randombytes_uniform(1u << 30)) / static_cast<double>(1u << 30);
}

std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long n = std::stoll(*text, &used);
        if (used != text->size()) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The 32-byte service key of a version-3 onion address: the base32 text
// before ".onion" carries the key, a 2-byte checksum and the version 3.
std::optional<LsBytes> onionServiceKey(std::string onion) {
    const std::string suffix = ".onion";
    if (onion.size() > suffix.size() && onion.compare(onion.size() - suffix.size(), suffix.size(), suffix) == 0)
        onion.resize(onion.size() - suffix.size());
    if (onion.size() != 56) return std::nullopt;
    LsBytes out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : onion) {
        int v;
        if (c >= 'a' && c <= 'z') v = c - 'a';
        else if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= '2' && c <= '7') v = c - '2' + 26;
        else return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    if (out.size() != 35 || out[34] != 3) return std::nullopt;
    out.resize(32);
    return out;
}

}  // namespace

std::string quietInviteUri(const std::string& id, const std::string& onion, const std::string& bundle,
                           const std::string& fcKey) {
    std::string link = "zenfa://share?id=" + id + "&onion=" + onion;
    if (fcKey.rfind("error", 0) == 0) return link + "&v=2&bundle=" + queryComponent(bundle);
    return link + "&v=3&bundle=" + queryComponent(bundle) + "&fc=" + fcKey;
}

// ---- Opening, making and removing the decoy ----

QCoro::Task<void> AppStateSession::openContainers() {
    try {
        std::set<std::string> listed;
        if (hooks.listedContainers) {
            auto reading = hooks.listedContainers();
            listed = co_await std::move(reading);
        }
        if (hooks.sweepContainers) {
            auto sweeping = hooks.sweepContainers(listed);
            co_await std::move(sweeping);
        }
        if (listed.count(VeskContainer::decoy.id())) {
            auto db = std::make_shared<VeskDb>(VeskContainer::decoy, documentsFolder());
            auto reading = quietOf(db);
            auto quiet = co_await std::move(reading);
            if (!quiet) {
                db->close();
            } else {
                if (hooks.decoyUpkeep) {
                    auto tidying = hooks.decoyUpkeep(db);
                    co_await std::move(tidying);
                }
                decoyDb = db;
                decoyQuiet = std::move(quiet);
                auto showing = shownOf(std::make_shared<const Session>(db));
                otherShown = co_await std::move(showing);
            }
        }
    } catch (const std::exception&) {
        // No decoy for this run.
    }
    decoyReady = decoyDb != nullptr;
    containersOpened.complete();
}

QCoro::Task<bool> AppStateSession::setDecoyPin(std::string pin) {
    if (quietSession() || (hooks.linkedDevice && hooks.linkedDevice())) co_return false;
    if (decoyDb) {
        if (!hooks.setupDecoyPin) co_return false;
        auto setting = hooks.setupDecoyPin(std::move(pin));
        co_return co_await std::move(setting);
    }
    auto db = std::make_shared<VeskDb>(VeskContainer::decoy, documentsFolder());
    std::exception_ptr failure;
    bool made = false;
    try {
        std::optional<Json> fresh = hooks.quietNew ? hooks.quietNew() : std::nullopt;
        if (!fresh || !fresh->is_object()) throw DbStateError("no quiet identity");
        auto text = [&](const char* k) { return fresh->value(k, std::string()); };
        WipedText edPriv(text("ed_priv")), xPriv(text("x_priv"));
        for (const char* k : {"ed_priv", "x_priv"})
            if (auto it = fresh->find(k); it != fresh->end() && it->is_string()) wipe(it->get_ref<std::string&>());
        std::set<std::string> listed;
        if (hooks.listedContainers) {
            auto reading = hooks.listedContainers();
            listed = co_await std::move(reading);
        }
        if (!listed.count(VeskContainer::decoy.id()) && hooks.wipeFiles) {
            auto wiping = hooks.wipeFiles(VeskContainer::decoy);
            co_await std::move(wiping);
        }
        auto saving = db->saveIdentity(text("id"), edPriv.text, xPriv.text);
        co_await std::move(saving);
        auto opening = db->open();
        RowSql rows(co_await std::move(opening));
        putSignalMeta(rows, "onion_key", text("onion_key"));
        callIf(hooks.parkFingerForDecoy);
        if (hooks.listContainer) {
            auto listing = hooks.listContainer(true);
            co_await std::move(listing);
        }
        auto reading = quietOf(db);
        auto quiet = co_await std::move(reading);
        bool pinSet = false;
        if (quiet && hooks.setupDecoyPin) {
            auto setting = hooks.setupDecoyPin(std::move(pin));
            pinSet = co_await std::move(setting);
        }
        if (quiet && pinSet) {
            decoyDb = db;
            decoyQuiet = std::move(quiet);
            auto showing = shownOf(std::make_shared<const Session>(db));
            otherShown = co_await std::move(showing);
            decoyReady = true;
            state_.notifyListeners();
            made = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (made) co_return true;
    auto dropping = dropDecoyFiles(db);
    co_await std::move(dropping);
    callIf(hooks.unparkFinger);
    if (failure) std::rethrow_exception(failure);
    co_return false;
}

QCoro::Task<void> AppStateSession::dropDecoyFiles(std::shared_ptr<VeskDb> db) {
    callIf(hooks.forgetDrafts, VeskContainer::decoy);
    callIf(hooks.forgetDrafts, VeskContainer::decoyVault);
    if (hooks.listContainer) {
        auto unlisting = hooks.listContainer(false);
        co_await std::move(unlisting);
    }
    db->close();
    if (hooks.wipeFiles) {
        for (const VeskContainer* c : {&VeskContainer::decoy, &VeskContainer::decoyVault}) {
            auto wiping = hooks.wipeFiles(*c);
            co_await std::move(wiping);
        }
    }
    if (hooks.refillPlaceholders) {
        auto refilling = hooks.refillPlaceholders();
        co_await std::move(refilling);
    }
}

QCoro::Task<void> AppStateSession::removeDecoy() {
    if (quietSession()) co_return;
    callIf(hooks.clearDecoyPins);
    decoyReady = false;
    std::shared_ptr<VeskDb> db = std::exchange(decoyDb, nullptr);
    if (!db) db = std::make_shared<VeskDb>(VeskContainer::decoy, documentsFolder());
    decoyQuiet.reset();
    auto dropping = dropDecoyFiles(db);
    co_await std::move(dropping);
    state_.notifyListeners();
}

bool AppStateSession::hasDecoy() const { return !quietSession() && decoyDb != nullptr; }

QCoro::Task<void> AppStateSession::resetDecoyInvite() {
    if (!decoyDb) co_return;
    auto reading = quietOf(decoyDb, true);
    auto quiet = co_await std::move(reading);
    if (!quiet) co_return;
    decoyQuiet = quiet;
    if (quietSession()) currentQuiet = quiet;
}

QCoro::Task<std::optional<QuietIdentity>> AppStateSession::quietOf(std::shared_ptr<VeskDb> db, bool freshInvite) {
    auto loading = db->loadIdentity();
    const auto row = co_await std::move(loading);
    auto opening = db->open();
    RowSql rows(co_await std::move(opening));
    // An older build kept the onion service key in a file beside the data.
    std::set<std::string> suffixes{db->container().ownSuffix(), db->container().folderSuffix()};
    for (const auto& suffix : suffixes) {
        const std::string path = joinPath(db->documentsFolder(), "onion" + suffix + ".key");
        auto reading = runOnWorker([path]() -> std::optional<std::string> {
            auto fs = files();
            if (!fs.exists(path)) return std::nullopt;
            Bytes bytes = fs.read(path);
            std::string hex = toHex(bytes);
            wipe(bytes.data(), bytes.size());
            return hex;
        });
        if (auto hex = co_await std::move(reading)) {
            WipedText kept(std::move(*hex));
            putSignalMeta(rows, "onion_key", kept.text);
            auto shredding = shredFile(path);
            co_await std::move(shredding);
        }
    }
    const auto onionKey = signalMeta(rows, "onion_key");
    if (!row || !onionKey || !hooks.quietDescribe) co_return std::nullopt;
    WipedText edPriv(rowTextOr(*row, "ed_priv")), xPriv(rowTextOr(*row, "x_priv"));
    const auto described = hooks.quietDescribe(edPriv.text, xPriv.text, *onionKey);
    if (!described || !described->is_object()) co_return std::nullopt;
    QuietIdentity quiet;
    quiet.id = described->value("id", std::string());
    quiet.edPub = described->value("ed_pub", std::string());
    quiet.xPub = described->value("x_pub", std::string());
    quiet.onion = described->value("onion", std::string());
    if (hooks.quietInvite) {
        auto inviting = hooks.quietInvite(db, *described, edPriv.text, xPriv.text, freshInvite);
        if (auto invite = co_await std::move(inviting)) {
            quiet.shareLink = std::move(invite->first);
            quiet.shareQr = std::move(invite->second);
        }
    }
    co_return quiet;
}

QCoro::Task<std::optional<std::pair<std::string, std::optional<std::string>>>> AppStateSession::quietInviteOf(
    std::shared_ptr<VeskDb> db, Json described, std::string edPriv, std::string xPriv, bool fresh) {
    WipedText ed(std::move(edPriv)), x(std::move(xPriv));
    const std::string id = described.value("id", std::string());
    const std::string onionAddress = described.value("onion", std::string());
    auto signal = std::make_shared<SignalSession>(0);
    {
        auto xPrivBytes = fromHex(x.text);
        auto xPubBytes = fromHex(described.value("x_pub", std::string()));
        if (!xPrivBytes || !xPubBytes) co_return std::nullopt;
        LsBytes priv = lsBytes(*xPrivBytes);
        wipe(xPrivBytes->data(), xPrivBytes->size());
        auto booting = signal->bootstrap(*db, std::move(priv), lsBytes(*xPubBytes));
        co_await std::move(booting);
    }
    quietSignal = signal;
    VeskEngine& engine = state_.engine();
    try {
        auto onionKey = onionServiceKey(onionAddress);
        if (!onionKey) throw DbStateError("no onion key");
        auto birth = decoyBorn(db);
        const std::int64_t born = co_await std::move(birth);
        auto seed = fromHex(ed.text);
        auto facePub = fromHex(described.value("ed_pub", std::string()));
        if (!seed || (seed->size() != 32 && seed->size() != 64) || !facePub) throw DbStateError("bad ed key");
        auto secret = std::make_shared<SecureBytes>(crypto_sign_SECRETKEYBYTES);
        if (seed->size() == 64) {
            std::copy(seed->begin(), seed->end(), secret->data());
        } else {
            unsigned char pk[crypto_sign_PUBLICKEYBYTES];
            crypto_sign_seed_keypair(pk, secret->data(), seed->data());
        }
        wipe(seed->data(), seed->size());
        InviteFace face;
        face.onionKey = std::move(*onionKey);
        face.faceKey = lsBytes(*facePub);
        face.sign = [secret](std::span<const std::uint8_t> message) {
            LsBytes signature(crypto_sign_BYTES);
            crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret->data());
            return signature;
        };
        auto reading = everydayMeta();
        const auto reference = co_await std::move(reading);
        FcKeyOp fcKey = [&engine](std::span<const std::uint8_t> key) { return engine.fcKeyPk(toHex(key)); };
        auto opening = db->open();
        RowSql rows(co_await std::move(opening));
        auto keeping = keepDecoyInvite(rows, *signal, born, std::move(face), std::move(fcKey), fresh, reference);
        if (auto invite = co_await std::move(keeping)) {
            std::optional<std::string> qr;
            if (invite->qr) qr = inviteLink(*invite->qr);
            co_return std::make_pair(inviteLink(invite->link), std::move(qr));
        }
    } catch (const std::exception&) {
    }
    auto bundling = signal->makeBundleB64();
    const std::string bundle = co_await std::move(bundling);
    co_return std::make_pair(quietInviteUri(id, onionAddress, bundle, engine.quietFirstContactPk(x.text)),
                             std::optional<std::string>());
}

QCoro::Task<std::int64_t> AppStateSession::decoyBorn(std::shared_ptr<VeskDb> db, std::function<double()> fraction) {
    auto opening = db->open();
    RowSql rows(co_await std::move(opening));
    if (auto kept = wholeNumber(signalMeta(rows, "decoy_born"))) co_return *kept;
    std::int64_t own = valueInt(rows.scalar("SELECT MIN(created_at) FROM identity")).value_or(Clock::current().nowMs());
    if (auto first = valueInt(rows.scalar("SELECT MIN(sent_at) FROM messages"))) own = std::min(own, *first);
    auto reading = everydaySetUp();
    const auto setUp = co_await std::move(reading);
    const std::int64_t everyday = std::min(setUp.value_or(own), own);
    const double r = fraction ? fraction() : secureFraction();
    const std::int64_t born = everyday + static_cast<std::int64_t>(r * static_cast<double>(own - everyday));
    backdateIdentity(rows, born);
    co_return born;
}

QCoro::Task<std::optional<std::int64_t>> AppStateSession::everydayMeta() {
    try {
        auto opening = everydayDb()->open();
        RowSql rows(co_await std::move(opening));
        co_return wholeNumber(signalMeta(rows, "zin4_main_made"));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<std::int64_t>> AppStateSession::everydaySetUp() {
    try {
        auto opening = everydayDb()->open();
        RowSql rows(co_await std::move(opening));
        co_return valueInt(rows.scalar("SELECT created_at FROM identity LIMIT 1"));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<Shown> AppStateSession::shownOf(std::shared_ptr<const Session> session) {
    Shown shown;
    const bool quiet = session->live().container().quiet();
    LineContext context;
    context.quiet = quiet;
    context.myId = quiet ? (decoyQuiet ? decoyQuiet->id : std::string()) : myId;
    auto readingContacts = contactLinesOf(session, context);
    shown.contactLines = co_await std::move(readingContacts);
    auto counting = session->pendingRequestCount();
    shown.requestCount = co_await std::move(counting);
    auto readingGroups = groupLinesOf(session, context);
    shown.groupLines = co_await std::move(readingGroups);
    if (hooks.avatarOf) {
        auto reading = hooks.avatarOf(session->live().container());
        shown.avatar = co_await std::move(reading);
    }
    if (hooks.photoBookOf) {
        auto reading = hooks.photoBookOf(session, context.myId);
        shown.photos = co_await std::move(reading);
    }
    co_return shown;
}

// ---- The session's own identity ----

std::string AppStateSession::sessionId() const {
    if (quietSession()) return currentQuiet ? currentQuiet->id : std::string();
    return myId;
}
std::string AppStateSession::sessionEdPub() const {
    if (quietSession()) return currentQuiet ? currentQuiet->edPub : std::string();
    return hooks.everydayEdPub ? hooks.everydayEdPub() : std::string();
}
std::string AppStateSession::sessionXPub() const {
    if (quietSession()) return currentQuiet ? currentQuiet->xPub : std::string();
    return hooks.everydayXPub ? hooks.everydayXPub() : std::string();
}
std::string AppStateSession::sessionOnion() const {
    if (quietSession()) return currentQuiet ? currentQuiet->onion : std::string();
    return onion;
}

bool AppStateSession::inDecoyView() const { return (hooks.lockInDecoy && hooks.lockInDecoy()) || quietSession(); }
bool AppStateSession::movedAway() const { return !quietSession() && moved; }

std::string AppStateSession::pairBox() const {
    const auto view = currentSession();
    return view->vault() ? view->vault()->container().id() : view->live().container().id();
}

std::string AppStateSession::sessionInvite() const {
    if (quietSession()) return currentQuiet ? currentQuiet->shareLink : std::string();
    return everydayInvite();
}

std::string AppStateSession::everydayInvite() const {
    try {
        if (hooks.myV4Invite)
            if (auto link = hooks.myV4Invite(false)) return *link;
    } catch (const std::exception&) {
    }
    if (!hooks.olderInviteLink) return std::string();
    return hooks.olderInviteLink(myId, onion,
                                 messaging.fcUnreadable ? std::nullopt : std::optional(messaging.fcCounter));
}

std::string AppStateSession::sessionInviteQr() const {
    if (quietSession()) {
        if (currentQuiet && currentQuiet->shareQr) return *currentQuiet->shareQr;
        return sessionInvite();
    }
    try {
        if (hooks.myV4Invite)
            if (auto qr = hooks.myV4Invite(true)) return *qr;
    } catch (const std::exception&) {
    }
    return sessionInvite();
}

std::optional<std::string> AppStateSession::currentChatPeer() const {
    if (hooks.hideNow && hooks.hideNow()) return std::nullopt;
    return hooks.claimedChatPeer ? hooks.claimedChatPeer() : std::nullopt;
}

SenderInfo AppStateSession::sender() const {
    return {sessionId(), sessionEdPub(), sessionOnion(), sessionXPub(),
            quietSession() ? messaging.quietAvatar : messaging.myAvatar};
}

}  // namespace zenfa
