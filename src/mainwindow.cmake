# The main window: the one class that coordinates every request and session, in files by concern,
# over the home page, the controlled side's page and the controller window.
set(MAINWINDOW_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sessionstate.h
  ${CMAKE_CURRENT_LIST_DIR}/requestanswer.h
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.h
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_outgoing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_incoming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_sessionend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources/mainwindow.qrc)

ra_add_library(mainwindow
  SOURCES ${MAINWINDOW_SOURCES}
  PUBLIC_LIBS engine quor Qt6::Widgets Qt6::DBus
  PRIVATE_LIBS foundation desktopservices shellui settingsui filetransfer filetransferui
    controllerwindow remoteinput controlledui)
include(${CMAKE_CURRENT_LIST_DIR}/webrtcadapter.cmake)
ra_webrtc_precompiled_header(mainwindow)
