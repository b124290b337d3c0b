#include "core/native/native_libs.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "core/fs/file_system.h"

namespace zenfa {

std::string libraryFileName(const std::string& base) {
#ifdef _WIN32
    return base + ".dll";
#else
    return "lib" + base + ".so";
#endif
}

namespace {
std::string executableFolder() {
#ifdef _WIN32
    wchar_t buffer[32768];
    DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    if (n == 0 || n >= std::size(buffer)) throw LibraryLoadError("cannot find the running executable");
    std::filesystem::path exe(std::wstring(buffer, n));
#else
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw LibraryLoadError("cannot find the running executable: " + ec.message());
#endif
    auto folder = exe.parent_path().u8string();
    return std::string(reinterpret_cast<const char*>(folder.data()), folder.size());
}
}  // namespace

void* NativeLibrary::symbol(const char* name) const {
    if (!handle_) throw SymbolLookupError(std::string("no library to look up ") + name + " in");
#ifdef _WIN32
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    void* address = dlsym(handle_, name);
#endif
    if (!address) throw SymbolLookupError(std::string("failed to look up ") + name + " in " + path_);
    return address;
}

NativeLibrary NativeLibrary::open(const std::string& path) {
    NativeLibrary library;
#ifdef _WIN32
    std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    library.handle_ = LoadLibraryW(p.c_str());
    if (!library.handle_) throw LibraryLoadError("failed to load " + path);
#else
    library.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_) {
        const char* reason = dlerror();
        throw LibraryLoadError("failed to load " + path + (reason ? std::string(": ") + reason : std::string()));
    }
#endif
    library.path_ = path;
    return library;
}

std::string besidePath(const std::string& fileName) { return joinPath(executableFolder(), fileName); }

NativeLibrary besideExe(const std::string& fileName) { return NativeLibrary::open(besidePath(fileName)); }

std::string veskLibraryPath() { return besidePath(libraryFileName("vesk")); }

NativeLibrary veskLibrary() { return NativeLibrary::open(veskLibraryPath()); }

}  // namespace zenfa
