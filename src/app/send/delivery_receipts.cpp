// Delivery receipts: an empty-text envelope naming the message that came.
// At most one attempt per message id every 30 s, whoever asks; a receipt
// that cannot go now is kept only where a later send can succeed.
#include <exception>

#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr std::int64_t kReceiptGuardMs = 30'000;
constexpr std::int64_t kReceiptTriedAgeMs = 300'000;
constexpr std::size_t kReceiptTrimAbove = 500;
}  // namespace

std::string AppStateOutbox::receiptEnvelope(const std::string& msgUid) const {
    wire::WrapOptions options;
    options.deliveredUid = msgUid;
    options.writtenAt = now();
    options.sender = _mySender();
    return wire::wrapMessage("", options);
}

QCoro::Task<bool> AppStateOutbox::_receiptGoes(std::string peerId, std::string msgUid) {
    try {
        co_return co_await _sendOneEnvelope(peerId, receiptEnvelope(msgUid));
    } catch (const std::exception& e) {
        trace("receipt: not sent (" + exceptionTypeName(e) + ")");
    }
    co_return false;
}

QCoro::Task<> AppStateOutbox::_sendDeliveryReceipt(std::string peerId, std::string msgUid) {
    auto alive = alive_;
    const std::int64_t t = now();
    if (auto last = receiptTried_.find(msgUid); last != receiptTried_.end() && t - last->second < kReceiptGuardMs)
        co_return;
    receiptTried_[msgUid] = t;
    if (receiptTried_.size() > kReceiptTrimAbove) {
        std::erase_if(receiptTried_, [&](const auto& kv) { return kv.second < t - kReceiptTriedAgeMs; });
        // A flood of young ids must not grow the guard without end: the oldest go first.
        while (receiptTried_.size() > kReceiptTriedMax) {
            auto oldest = std::min_element(receiptTried_.begin(), receiptTried_.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
            receiptTried_.erase(oldest);
        }
    }
    const bool held = everydayHeld();
    try {
        if (!held) {
            if (co_await _sendOneEnvelope(peerId, receiptEnvelope(msgUid))) co_return;
            if (!*alive) co_return;
            bool keep = ports_.waitsForCard(peerId);
            if (!keep) keep = co_await ports_.keyHeld(peerId);
            if (!keep) co_return;
        }
        if (!*alive) co_return;
        std::optional<PeerReach> reach = co_await ports_.reach(peerId);
        if (!*alive) co_return;
        if (reach && reach->db) {
            co_await reach->db->queueFrame(msgUid, "receipt", peerId, "");
            co_return;
        }
        if (ports_.vaultOpen()) co_return;
        if (!ports_.vaultHasCard(peerId)) co_return;
        const std::string item = "rc:" + msgUid;
        if (!ports_.vaultSealedHas(item)) ports_.vaultSealReceipt(item, peerId, msgUid, t);
        if (held) {
            const auto key = std::make_pair(peerId, msgUid);
            if (heldReceipts_.size() < kHeldReceiptsMax && !heldReceipts_.contains(key)) heldReceipts_[key] = t;
        }
    } catch (const std::exception& e) {
        trace("receipt for " + msgUid + " failed: " + e.what());
    }
}

}  // namespace zenfa
