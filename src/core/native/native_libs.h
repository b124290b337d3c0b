// Finding and opening the program's own native libraries.
//
// The engine library and the Signal-protocol library lie in the folder of the
// running executable, and only there: there is no search along the system's
// library path, so nobody can slip another copy in front of ours. Opened
// libraries stay loaded for the life of the process; opening the same file
// again yields the same loaded library and so the same process-wide state.
#pragma once

#include <stdexcept>
#include <string>

namespace zenfa {

// The platform loader could not open a library.
class LibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library lacks a function the program looks up.
class SymbolLookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeLibrary {
public:
    NativeLibrary() = default;
    // Never closes: bindings made from a library stay valid for the process.
    const std::string& path() const { return path_; }
    bool isOpen() const { return handle_ != nullptr; }

    // The address of the exported symbol `name`; throws SymbolLookupError.
    void* symbol(const char* name) const;
    template <typename Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

    // Opens the library at `path`; throws LibraryLoadError with the loader's reason.
    static NativeLibrary open(const std::string& path);

private:
    void* handle_ = nullptr;
    std::string path_;
};

// The platform's file name of a library called `base` ("vesk" ->
// "libvesk.so" here, "vesk.dll" on Windows).
std::string libraryFileName(const std::string& base);

// The folder of the running executable (resolved path) joined with `fileName`.
std::string besidePath(const std::string& fileName);
// Opens the library that `besidePath` names.
NativeLibrary besideExe(const std::string& fileName);
// The engine library beside the executable.
NativeLibrary veskLibrary();
std::string veskLibraryPath();

}  // namespace zenfa
