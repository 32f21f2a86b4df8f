# Desktop services over D-Bus: session status, account client, desktop-services client with the
# screen recorder, and the exported start service.
ra_add_library(desktopservices
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dbusConnect/dbusconnectinfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbusConnect/dbusremotestartservice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbusConnect/dbusutil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbusConnect/loginaccountstatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbusConnect/nimbraaccount.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbusConnect/screenrecorder.cpp
  PUBLIC_LIBS Qt6::Core Qt6::Gui Qt6::DBus Qt6::Network foundation quor)
