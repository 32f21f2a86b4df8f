# The controlled side's session page: who is connected, the session clock, the mode button,
# Disconnect and the Ctrl+Q hotkey that leaves Control mode.
ra_add_library(controlledui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gui/controlledwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/gui/controlledwidget.cpp
  PUBLIC_LIBS shellui quor Qt6::Widgets
  PRIVATE_LIBS hotkey filetransferui desktopservices foundation)
