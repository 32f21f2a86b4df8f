# Screen capture and the video source, the remote video sink and the GUI thread's WebRTC pump.
include(${CMAKE_CURRENT_LIST_DIR}/webrtcadapter.cmake)
find_package(X11 REQUIRED)
ra_add_library(desktopcollect
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/messageprocessmanager.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/messageprocessmanager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/desktopvideosource.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/desktopvideosource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/desktopvideocapturer.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/desktopvideocapturer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/capturedisplay.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/capturedisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/screendamagewatcher.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/shmscreencapturer.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/shmscreencapturer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/screendamagewatcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/desktopvideosink.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/desktopvideosink.cpp
  PUBLIC_LIBS webrtcadapter Qt6::Core Qt6::Gui
  PRIVATE_LIBS desktopservices X11::X11 X11::Xdamage X11::Xfixes X11::Xext)
ra_webrtc_precompiled_header(desktopcollect)
