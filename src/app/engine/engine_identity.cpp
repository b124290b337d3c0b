// Identity, keys and seals through the engine: synchronous calls on the main
// thread. Results that carry key material are zero-filled before release, as
// are argument copies that carry keys.
#include "app/engine/vesk_engine.h"

namespace zenfa {

namespace {
bool isError(const std::string& answer) { return answer.rfind("error", 0) == 0; }
}  // namespace

std::string VeskEngine::call(engine::Text0 fn, bool secretResult) {
    char* result = fn();
    return secretResult ? strings_.takeSecret(result) : strings_.take(result);
}

std::string VeskEngine::generateIdentity() { return call(bound_.genIdentity); }

std::string VeskEngine::restoreIdentity(const std::string& edPriv, const std::string& xPriv) {
    NativeArg ed(edPriv, true), x(xPriv, true);
    return strings_.take(bound_.restoreIdentity(ed.get(), x.get()));
}

std::string VeskEngine::myEdPubkey() { return call(bound_.myEdPub); }
std::string VeskEngine::myXPubkey() { return call(bound_.myXPub); }
std::string VeskEngine::myEdPrivkey() { return call(bound_.myEdPriv, true); }
std::string VeskEngine::myXPrivkey() { return call(bound_.myXPriv, true); }

std::string VeskEngine::identityPut(std::int32_t identity, const std::string& xPrivHex) {
    auto fn = lazy_.identityPut.get(lib_);
    NativeArg key(xPrivHex, true);
    return strings_.take(fn(identity, key.get()));
}

std::string VeskEngine::idFromEdPub(const std::string& edPubHex) {
    NativeArg key(edPubHex);
    return strings_.take(bound_.idFromEdPub(key.get()));
}

std::string VeskEngine::onionOfKey(const std::string& edPubHex) {
    auto fn = lazy_.onionOfKey.get(lib_);
    NativeArg key(edPubHex);
    return strings_.take(fn(key.get()));
}

std::string VeskEngine::faceSign(const std::string& bytesHex) {
    auto fn = lazy_.faceSign.get(lib_);
    NativeArg bytes(bytesHex);
    return strings_.take(fn(bytes.get()));
}

std::string VeskEngine::helloSealPk(std::int32_t identity, const std::string& keyHex) {
    auto fn = lazy_.helloSealPk.get(lib_);
    NativeArg key(keyHex);
    return strings_.take(fn(identity, key.get()));
}

std::string VeskEngine::fcKeyPk(const std::string& secretHex) {
    auto fn = lazy_.fcKeyPk.get(lib_);
    NativeArg secret(secretHex, true);
    return strings_.take(fn(secret.get()));
}

std::string VeskEngine::firstContactPk(std::int32_t counter) { return strings_.take(bound_.fcPk(0, counter)); }

std::optional<std::pair<std::string, std::string>> VeskEngine::roomKeygen() {
    auto fn = lib_.function<engine::Text0>("VeskRoomKeygen");
    std::string answer = strings_.takeSecret(fn());
    std::optional<std::pair<std::string, std::string>> pair;
    const auto colon = answer.find(':');
    if (!isError(answer) && colon != std::string::npos) pair.emplace(answer.substr(0, colon), answer.substr(colon + 1));
    wipe(answer);
    return pair;
}

std::string VeskEngine::roomFcPk(const std::string& roomPriv) {
    auto fn = lib_.function<engine::Text1>("VeskRoomFcPk");
    NativeArg key(roomPriv, true);
    return strings_.take(fn(key.get()));
}

std::pair<std::string, std::string> VeskEngine::vaultKeys() {
    auto fn = lazy_.vaultKeys.get(lib_);
    std::string answer = strings_.takeSecret(fn());
    struct Wipe {
        std::string& s;
        ~Wipe() { wipe(s); }
    } wipeAnswer{answer};
    if (answer.empty() || isError(answer)) throw EngineStateError(answer);
    auto json = parseJsonObject(answer);
    if (!json) throw EngineStateError("vault keys: not a JSON object");
    const auto pub = json->find("pub"), priv = json->find("priv");
    if (pub == json->end() || priv == json->end() || !pub->is_string() || !priv->is_string())
        throw std::invalid_argument("vault keys: pub and priv must be texts");
    std::pair<std::string, std::string> keys(priv->get<std::string>(), pub->get<std::string>());
    for (auto& [k, v] : json->items())
        if (v.is_string()) wipe(v.get_ref<std::string&>());
    return keys;
}

std::vector<std::optional<std::string>> VeskEngine::vaultOpenMany(const std::string& priv,
                                                                  const std::vector<std::string>& items) {
    auto fn = lazy_.vaultOpenMany.get(lib_);
    NativeArg key(priv, true);
    NativeArg list(dumpJson(Json(items)));
    std::string answer = strings_.takeSecret(fn(key.get(), list.get()));
    struct Wipe {
        std::string& s;
        ~Wipe() { wipe(s); }
    } wipeAnswer{answer};
    if (isError(answer)) throw EngineStateError(answer);
    auto json = parseJson(answer);
    if (!json || !json->is_array()) throw EngineStateError("vault open: not a list");
    std::vector<std::optional<std::string>> opened;
    for (auto& item : *json) {
        if (item.is_null()) {
            opened.emplace_back();
        } else if (item.is_string()) {
            opened.emplace_back(item.get<std::string>());
            wipe(item.get_ref<std::string&>());
        } else {
            throw std::invalid_argument("vault open: an item is neither a text nor null");
        }
    }
    if (opened.size() != items.size()) throw EngineStateError("vault open: count");
    return opened;
}

std::string VeskEngine::vaultSeal(const std::string& pub, const std::string& base64) {
    auto fn = lazy_.vaultSeal.get(lib_);
    NativeArg key(pub), text(base64);
    return strings_.take(fn(key.get(), text.get()));
}

std::optional<Json> VeskEngine::quietJson(char* result) {
    std::string answer = strings_.takeSecret(result);
    struct Wipe {
        std::string& s;
        ~Wipe() { wipe(s); }
    } wipeAnswer{answer};
    if (isError(answer)) return std::nullopt;
    return parseJsonObject(answer);
}

std::optional<Json> VeskEngine::quietIdentity() { return quietJson(lazy_.quietNew.get(lib_)()); }

std::optional<Json> VeskEngine::quietDescribe(const std::string& edPriv, const std::string& xPriv,
                                              const std::string& onionKeyHex) {
    auto fn = lazy_.quietDescribe.get(lib_);
    NativeArg ed(edPriv, true), x(xPriv, true), onion(onionKeyHex, true);
    return quietJson(fn(ed.get(), x.get(), onion.get()));
}

std::string VeskEngine::quietFirstContactPk(const std::string& xPriv) {
    auto fn = lazy_.quietFc.get(lib_);
    NativeArg key(xPriv, true);
    return strings_.take(fn(key.get(), 0));
}

std::string VeskEngine::decoyLaneNew() { return call(lazy_.decoyLaneNew.get(lib_)); }

std::string VeskEngine::pushSeal(const std::string& pub, const std::string& text) {
    NativeArg key(pub), body(text);
    try {
        auto fn = lib_.function<engine::Text2>("VeskPushSeal");
        return strings_.take(fn(key.get(), body.get()));
    } catch (...) {
        return "error: no engine";
    }
}

Json VeskEngine::memStats() {
    try {
        if (auto json = parseJsonObject(call(bound_.memStats))) return *json;
    } catch (...) {
    }
    return Json::object();
}

bool VeskEngine::traceCrash(const std::string& path) {
    engine::Text1 fn;
    try {
        fn = lib_.function<engine::Text1>("VeskTraceCrash");
    } catch (const SymbolLookupError&) {
        return false;
    }
    NativeArg file(path);
    return strings_.take(fn(file.get())) == "ok";
}

void VeskEngine::appFront(bool inFront) {
    try {
        strings_.take(lazy_.appFront.get(lib_)(inFront ? 1 : 0));
    } catch (...) {
        // Telling the engine is a courtesy; a failure changes nothing here.
    }
}

}  // namespace zenfa
