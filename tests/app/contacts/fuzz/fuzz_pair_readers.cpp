// Fuzz target for the readers of pair codes typed or pasted by the user and
// of the restart bundles peers send in "rq". The first input byte picks the
// reader; the rest is its input. Any refusal is fine; a crash, or a code
// outside its shown form, is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/contacts/pair_codes.h"
#include "app/contacts/pq_restart_frames.h"
#include "signal_ffi/zenfa_signal.h"

namespace {

using namespace zenfa;

void readTyped(const std::string& text) {
    if (auto digits = pairDigits(text)) {
        for (char c : *digits)
            if (c < '0' || c > '9') std::abort();
        if (pairOldCode(text) != (digits->size() == 6)) std::abort();
    }
    const PairCodeEdit edit = PairCodeFormatter::formatEditUpdate("", text);
    if (edit.text.size() > 10 || edit.caret != edit.text.size()) std::abort();
    const auto shown = pairDigits(edit.text);
    if (!shown || pairCodeShown(*shown) != edit.text) std::abort();
}

void readRestart(const std::string& text) {
    static const LsBytes key = [] {
        LsBytes k(33, 0x05);
        return k;
    }();
    try {
        readRestartBundle(ZenfaSignal::shared(), key, text);
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) readTyped(rest);
    else readRestart(rest);
    return 0;
}
