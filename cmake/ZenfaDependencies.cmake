# Every third-party library is found once here and offered as a target.

# Qt's moc runs only for the targets that ask for it (AUTOMOC per target).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Test Network)
# The Linux desktop talks to its session (notifications, screen lock) over D-Bus.
if(NOT WIN32)
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
  find_package(QCoro6 0.8 REQUIRED COMPONENTS DBus)
endif()
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(zenfa::sodium ALIAS PkgConfig::SODIUM)

pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
add_library(zenfa::secp256k1 ALIAS PkgConfig::SECP256K1)

# SQLCipher 4 from bookworm-backports; its header lives in include/sqlcipher.
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher>=3.46)
add_library(zenfa_sqlcipher INTERFACE)
target_link_libraries(zenfa_sqlcipher INTERFACE PkgConfig::SQLCIPHER)
target_compile_definitions(zenfa_sqlcipher INTERFACE SQLITE_HAS_CODEC SQLITE_TEMP_STORE=2)
add_library(zenfa::sqlcipher ALIAS zenfa_sqlcipher)

# QR codes: made with libqrencode, read back in tests with zxing-cpp.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)

# Plural rules, number and date patterns of every language (CLDR data).
find_package(ICU 70 REQUIRED COMPONENTS uc i18n)
# The message catalogue is generated from its data files at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
