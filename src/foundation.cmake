# Foundation: settings, defaults, refresh policy, shared state, utilities, event log, encryptor,
# records database, installation settings.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# The installation settings file shipped with the program (encryption key, default STUN server).
# The build copies it next to the executable; the compiled-in path is the fallback lookup (point it
# at the installed copy when packaging).
set(RA_INSTALLATION_SETTINGS_FILE ${PROJECT_SOURCE_DIR}/data/remote-assistance.conf CACHE FILEPATH
    "Installation settings file the program reads when none lies next to its executable")

ra_add_library(foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/common/appinfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/commondata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/defaults.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/eventlogutils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/installationsettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/privatefiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/refreshcode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/securepassword.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/usernotices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/usernotices.h
    ${CMAKE_CURRENT_LIST_DIR}/common/utils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/commondata.h
    ${CMAKE_CURRENT_LIST_DIR}/common/refreshcode.h
    ${CMAKE_CURRENT_LIST_DIR}/service/encryptor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connectrecord/dbmanager.cpp
  PUBLIC_LIBS Qt6::Core Qt6::Gui Qt6::Network Qt6::Sql Qt6::DBus
  PRIVATE_LIBS OpenSSL::Crypto)
target_compile_definitions(foundation
  PUBLIC RA_APP_VERSION="${PROJECT_VERSION}"
  PRIVATE RA_INSTALLATION_SETTINGS_FILE="${RA_INSTALLATION_SETTINGS_FILE}")
