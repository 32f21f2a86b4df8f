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

# Until a page is in the tree, a stand-in with the same class name takes its place: the main
# window includes "gui/<page>.h", found in src/gui/ when it exists and in src/placeholders/gui/
# otherwise. A page's owner adds its sources to its own library and links it here.
set(MAINWINDOW_PLACEHOLDER_SOURCES)
foreach(page connectionwidget controlledwidget controlviewmainwindow)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/gui/${page}.h)
    list(APPEND MAINWINDOW_PLACEHOLDER_SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/placeholders/gui/${page}.h
      ${CMAKE_CURRENT_LIST_DIR}/placeholders/gui/${page}.cpp)
  endif()
endforeach()
list(FILTER MAINWINDOW_PLACEHOLDER_SOURCES EXCLUDE REGEX "controlviewmainwindow.cpp$")

ra_add_library(mainwindow
  SOURCES ${MAINWINDOW_SOURCES} ${MAINWINDOW_PLACEHOLDER_SOURCES}
  PUBLIC_LIBS engine quor Qt6::Widgets Qt6::DBus
  PRIVATE_LIBS foundation desktopservices shellui settingsui filetransfer filetransferui
    controllerwindow remoteinput controlledui)
target_include_directories(mainwindow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/placeholders)
include(${CMAKE_CURRENT_LIST_DIR}/webrtcadapter.cmake)
ra_webrtc_precompiled_header(mainwindow)
