# Signaling client: message framing and records, the secure WebSocket on its own thread, the
# service operations and the signaling connection manager.
ra_add_library(signaling
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/service/signalingdata.h
    ${CMAKE_CURRENT_LIST_DIR}/service/signalingconfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/signalingservicehelper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/websockwork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/signalingservice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/desktopsession.h
    ${CMAKE_CURRENT_LIST_DIR}/service/desktopsession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/signalingservicemanager.cpp
  PUBLIC_LIBS foundation engine desktopservices Qt6::Core Qt6::Network Qt6::WebSockets)
