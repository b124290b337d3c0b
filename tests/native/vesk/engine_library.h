// The engine library as the tests reach it: dlopen from the program's folder,
// functions looked up by name, result texts copied and released with VeskFree.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

class EngineLibrary {
 public:
  static EngineLibrary& get();

  void* symbol(const char* name) const { return dlsym(handle_, name); }

  template <typename F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

  // Copies a result text and releases it with VeskFree ("" for null).
  std::string take(char* result) const;

  // Calls a text-returning export with the given C arguments.
  template <typename... Args>
  std::string call(const char* name, Args... args) const {
    using Fn = char* (*)(Args...);
    Fn fn = function<Fn>(name);
    if (fn == nullptr) return "missing export " + std::string(name);
    return take(fn(args...));
  }

 private:
  EngineLibrary();
  void* handle_ = nullptr;
  void (*free_)(char*) = nullptr;
};

inline const EngineLibrary& engine() { return EngineLibrary::get(); }

// Helpers over the libsodium of the test side, independent of the engine.
std::string hexOf(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytesOfHex(const std::string& hex);
bool isLowerHex(const std::string& text, std::size_t digits);

// A fixed identity that tests restore, so results do not depend on order.
struct FixedIdentity {
  std::string edPriv;
  std::string xPriv;
};
FixedIdentity fixedIdentityA();
FixedIdentity fixedIdentityB();

}  // namespace test
