# Every outside library of the core, found once and exposed as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system filesystem regex date_time thread)
find_package(fmt REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(utf8cpp REQUIRED)
# Names are compared without case by Unicode's case folding.
find_package(ICU REQUIRED COMPONENTS uc)
find_package(GTest REQUIRED)
# The push parser of the Multi-Status replies (the reader of folder listings, fed as the body arrives).
find_package(LibXml2 REQUIRED)

pkg_check_modules(XERCES REQUIRED IMPORTED_TARGET xerces-c)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(GSSAPI REQUIRED IMPORTED_TARGET krb5-gssapi)
# The MIME reader behind the e-mail attachment extraction of the interface.
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)

find_library(LIBTAR_LIBRARY NAMES tar REQUIRED)
find_path(LIBTAR_INCLUDE_DIR NAMES libtar.h REQUIRED)
add_library(vellox_libtar INTERFACE)
target_link_libraries(vellox_libtar INTERFACE ${LIBTAR_LIBRARY})
target_include_directories(vellox_libtar INTERFACE ${LIBTAR_INCLUDE_DIR})

# Boost.Asio and Beast are header-only; this define keeps Asio from pulling in its deprecated parts.
add_library(vellox_boost INTERFACE)
target_link_libraries(vellox_boost INTERFACE Boost::boost Boost::system Boost::filesystem Boost::regex
    Boost::date_time Boost::thread)
target_compile_definitions(vellox_boost INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BIND_GLOBAL_PLACEHOLDERS)
