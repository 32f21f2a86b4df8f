# The receiving side's transfer window and its task row, the clipboard hand-over with its sync
# question, over the toolkit layer. Built once the toolkit's widgets are in the tree.
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/quor/include/quor/dwaterprogress.h)
  return()
endif()
ra_add_library(filetransferui
  SOURCES
    gui/varxtaskwidget.h
    gui/varxtaskwidget.cpp
    gui/progressdialog.h
    gui/progressdialog.cpp
    gui/querydialog.h
    gui/querydialog.cpp
    businessService/clipboard.h
    businessService/clipboard.cpp
    businessService/clipboardservice.h
    businessService/clipboardservice.cpp
  PUBLIC_LIBS filetransfer quor Qt6::Widgets)
# The file-transfer permissions page of the settings window; its password field is the
# application shell's shared line edit.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/shellui.cmake)
  target_sources(filetransferui PRIVATE
    connectrecord/tdialog.h
    connectrecord/tdialog.cpp
    connectrecord/filetransferwidget.h
    connectrecord/filetransferwidget.cpp)
  target_link_libraries(filetransferui PUBLIC shellui)
endif()
