# Build settings: the only place where the application's identity and its
# service address are set. They are compiled in; nothing is read at run time.

set(MIRODEL_SERVICE_URL "https://localhost:8443/" CACHE STRING
    "Address of the booking service's start page: an absolute https URL with path \"/\"")
set(MIRODEL_SERVICE_CERT "" CACHE FILEPATH
    "PEM certificate trusted for the service host only (demo service and tests; empty for deployment builds)")
set(MIRODEL_PRODUCT_NAME "ハルモリ" CACHE STRING "Product name")
set(MIRODEL_VERSION "0.1.8" CACHE STRING "Version")
set(MIRODEL_IDENTIFIER "com.mirodel.desktop" CACHE STRING "Application identifier")
set(MIRODEL_AUTHORS "株式会社ORBEN" CACHE STRING "Authors")
set(MIRODEL_DESCRIPTION "ハルモリ デスクトップアプリ" CACHE STRING "Description")
set(MIRODEL_PACKAGE_NAME "mirodel-desktop" CACHE STRING "Package name")
set(MIRODEL_COMPANY_NAME "mirodel" CACHE STRING "Company name in the Windows version block")

# The service URL: https, a host (with an optional port), the path "/", no
# userinfo, query or fragment.
if(NOT MIRODEL_SERVICE_URL MATCHES "^https://[^/?#@\\\\]+/$")
  message(FATAL_ERROR
    "MIRODEL_SERVICE_URL must be an absolute https URL with the path \"/\" and no query or "
    "fragment, such as https://booking.example.com/ (got \"${MIRODEL_SERVICE_URL}\")")
endif()
string(REGEX REPLACE "^https://([^/:]+|\\[[^]]+\\])(:[0-9]+)?/$" "\\1" MIRODEL_SERVICE_HOST "${MIRODEL_SERVICE_URL}")
if(MIRODEL_SERVICE_HOST STREQUAL MIRODEL_SERVICE_URL)
  message(FATAL_ERROR "MIRODEL_SERVICE_URL has a host or port that cannot be read: \"${MIRODEL_SERVICE_URL}\"")
endif()

# mirodel_version_parts(<version> <what>) sets MIRODEL_VERSION_MAJOR, _MINOR
# and _PATCH in the caller's scope; <what> names the version in the error.
function(mirodel_version_parts version what)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${what} must be MAJOR.MINOR.PATCH (got \"${version}\")")
  endif()
  set(MIRODEL_VERSION_MAJOR ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(MIRODEL_VERSION_MINOR ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(MIRODEL_VERSION_PATCH ${CMAKE_MATCH_3} PARENT_SCOPE)
endfunction()
mirodel_version_parts("${MIRODEL_VERSION}" MIRODEL_VERSION)

set(MIRODEL_SERVICE_CERT_PEM "")
if(MIRODEL_SERVICE_CERT)
  if(NOT EXISTS "${MIRODEL_SERVICE_CERT}")
    message(FATAL_ERROR "MIRODEL_SERVICE_CERT names a file that does not exist: ${MIRODEL_SERVICE_CERT}")
  endif()
  file(READ "${MIRODEL_SERVICE_CERT}" MIRODEL_SERVICE_CERT_PEM)
  if(NOT MIRODEL_SERVICE_CERT_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "MIRODEL_SERVICE_CERT is not a PEM certificate: ${MIRODEL_SERVICE_CERT}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MIRODEL_SERVICE_CERT}")
endif()

set(MIRODEL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${MIRODEL_GENERATED_DIR}/build_settings.h" @ONLY)
