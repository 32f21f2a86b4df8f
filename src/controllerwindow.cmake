# Controller window: the controller's session window and its tools, the remote-screen renderer,
# and the chat and voice windows of both sides. Each group keeps its own list so the groups can
# grow independently.

# Chat window with its message bubbles; voice request dialogs and the call bar.
set(CONTROLLERWINDOW_CHATVOICE_SOURCES
  gui/message.h
  gui/messageframe.h
  gui/messageframe.cpp
  gui/chatframe.h
  gui/chatframe.cpp
  gui/customerchatwidget.h
  gui/customerchatwidget.cpp
  gui/chatwidget.h
  gui/chatwidget.cpp
  gui/voicedialogcommon.h
  gui/voicedialogcommon.cpp
  gui/voicerequestdialog.h
  gui/voicerequestdialog.cpp
  gui/voiceswitchmodedialog.h
  gui/voiceswitchmodedialog.cpp
  gui/voicecontrolwidget.h
  gui/voicecontrolwidget.cpp)

# Remote-screen renderer with its input half, screen chooser and close confirmation, and the
# controlled side's floating tool bar. The renderer reaches WebRTC through its one adapter and
# asks the X server (xcb) whether OpenGL could have a GPU.
include(${CMAKE_CURRENT_LIST_DIR}/webrtcadapter.cmake)
set(CONTROLLERWINDOW_VIEW_SOURCES
  gui/videorenderwidgetopengl.h
  gui/videorenderwidgetopengl.cpp
  gui/remoteinputlink.h
  gui/remoteinputlink.cpp
  gui/screenbtwidget.h
  gui/screenbtwidget.cpp
  gui/screenselectwidget.h
  gui/screenselectwidget.cpp
  gui/cclosedlg.h
  gui/cclosedlg.cpp
  gui/floatingtoolwindow.h
  gui/controlltoolwidget.h
  gui/controlltoolwidget.cpp
  gui/controlltoolrightwidget.h
  gui/controlltoolrightwidget.cpp
  resources/controllerwindow.qrc)

# The controller's session window: its normal pages, the connection-trouble pages and the
# title-bar tools.
set(CONTROLLERWINDOW_SESSION_SOURCES
  gui/controlviewmainwindow.h
  gui/controlviewmainwindow.cpp
  gui/controlviewmainwindow_trouble.cpp
  gui/controlviewmainwindow_tools.cpp)

ra_add_library(controllerwindow
  SOURCES
    ${CONTROLLERWINDOW_CHATVOICE_SOURCES}
    ${CONTROLLERWINDOW_VIEW_SOURCES}
    ${CONTROLLERWINDOW_SESSION_SOURCES}
  PUBLIC_LIBS foundation desktopservices quor Qt6::Widgets
    webrtcadapter engine Qt6::OpenGL Qt6::OpenGLWidgets
  PRIVATE_LIBS shellui signaling filetransfer PkgConfig::XCB)
ra_webrtc_precompiled_header(controllerwindow)

# Sanitizer builds keep Mesa's GL driver loaded until exit (see the source); every executable that
# links the renderer, the program and its tests alike, gets it.
if(RA_SANITIZE)
  find_file(RA_GL_DRIVER swrast_dri.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(NOT RA_GL_DRIVER)
    message(FATAL_ERROR "Mesa's swrast_dri.so not found; the sanitizer build needs it")
  endif()
  add_library(keepgldriver OBJECT sanitizer/keepgldriver.cpp)
  set_target_properties(keepgldriver PROPERTIES AUTOMOC OFF)
  target_compile_definitions(keepgldriver PRIVATE RA_GL_DRIVER="${RA_GL_DRIVER}")
  target_link_libraries(controllerwindow INTERFACE keepgldriver $<TARGET_OBJECTS:keepgldriver>)
endif()
