# Libraries the tool links against; scripts/setup.sh installs all of them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POPT REQUIRED IMPORTED_TARGET popt)

find_package(MbedTLS CONFIG)
if(NOT MbedTLS_FOUND)
  message(FATAL_ERROR "mbedTLS 3.6 was not found: run scripts/setup.sh (as root) first")
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES MbedTLS::mbedcrypto)
check_cxx_source_compiles([[
#include <mbedtls/build_info.h>
#if MBEDTLS_VERSION_NUMBER < 0x03060000 || MBEDTLS_VERSION_NUMBER >= 0x03070000
#error "mbedTLS 3.6 required"
#endif
int main() { return 0; }
]] VORN_MBEDTLS_IS_36)
if(NOT VORN_MBEDTLS_IS_36)
  message(FATAL_ERROR "mbedTLS is not 3.6 (found ${MbedTLS_VERSION}): run scripts/setup.sh to install libmbedtls-dev 3.6")
endif()
check_cxx_source_compiles([[
#include <mbedtls/build_info.h>
#include <mbedtls/sha3.h>
#if !defined(MBEDTLS_SHA3_C)
#error "no SHA3"
#endif
int main() { mbedtls_sha3_context c; mbedtls_sha3_init(&c); mbedtls_sha3_free(&c); return 0; }
]] VORN_MBEDTLS_HAS_SHA3)
if(NOT VORN_MBEDTLS_HAS_SHA3)
  message(FATAL_ERROR "the installed mbedTLS is built without SHA3 (MBEDTLS_SHA3_C): SHA3-512 is required")
endif()
unset(CMAKE_REQUIRED_LIBRARIES)

find_package(GTest REQUIRED)
if(VORN_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(VORN_BENCHMARKS OFF)
  endif()
endif()

# Build id: the git revision at configure time, or "unknown" outside a checkout.
execute_process(COMMAND git rev-parse --short=12 HEAD
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE VORN_BUILD_ID OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _vorn_git_rc ERROR_QUIET)
if(NOT _vorn_git_rc EQUAL 0 OR VORN_BUILD_ID STREQUAL "")
  set(VORN_BUILD_ID "unknown")
endif()
