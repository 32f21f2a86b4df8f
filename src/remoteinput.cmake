# Remote input handler: the controller's mouse and keyboard messages injected through XTest.
ra_add_library(remoteinput
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/businessService/devicecontroller.h
    ${CMAKE_CURRENT_LIST_DIR}/businessService/devicecontroller.cpp
  PUBLIC_LIBS Qt6::Core Qt6::Gui
  PRIVATE_LIBS nativeinput foundation desktopservices)
