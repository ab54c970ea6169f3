# Every dependency is a Debian package installed by scripts/install-deps.sh.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# One Boost in the process: Lucene++ is built against Debian's 1.74.
find_package(Boost 1.74 EXACT REQUIRED COMPONENTS
  filesystem iostreams regex serialization thread chrono date_time system)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt 9 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(ZLIB REQUIRED)
find_package(LibXml2 REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(LUCENEPP REQUIRED IMPORTED_TARGET liblucene++)
# The Secret Service client, for the platform's credential store only.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The desktop's default application of a file type, started with its process
# id known, for the platform's document opener only.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
# HTTPS: libcurl built against OpenSSL, and OpenSSL 3 itself for the trust
# decision and the test server's certificates.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL 3 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Qt Widgets for the bridge library's alerts and the desktop interface.
# Nothing needs moc: signals are connected to lambdas, so AUTOMOC stays off.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Pdf Network)
if(VELMOR_BUILD_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
