# Application shell widgets: the shared line edit with its alert tip, the tip dialog, the
# frameless button, the incoming-request and mode-switch dialogs, and the home page's panels.
ra_add_library(shellui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/common/switchmode.h
    ${CMAKE_CURRENT_LIST_DIR}/common/errortip.h
    ${CMAKE_CURRENT_LIST_DIR}/common/errortip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/lineeditwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/common/lineeditwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/tipwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/common/tipwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/framelessbutton.h
    ${CMAKE_CURRENT_LIST_DIR}/common/framelessbutton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/customdialog.h
    ${CMAKE_CURRENT_LIST_DIR}/common/customdialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/switchmodedialog.h
    ${CMAKE_CURRENT_LIST_DIR}/common/switchmodedialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gui/introductionwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/gui/introductionwidget.cpp
  PUBLIC_LIBS quor Qt6::Widgets
  PRIVATE_LIBS desktopservices)
