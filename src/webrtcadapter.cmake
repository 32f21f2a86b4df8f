# The one adapter to the WebRTC library (tg_owt). Only targets that include
include_guard(GLOBAL)
# desktopcollect/webrtcadapter.h link it; they call ra_webrtc_precompiled_header(<target>) so the
# library's headers are parsed once for the whole build: every consumer reuses the adapter's
# precompiled header (each one of its own would be ~300 MB on disk).
find_package(tg_owt REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSEAUDIO REQUIRED libpulse)
pkg_check_modules(NSS REQUIRED nss)
# The controller's VP8 decoder. The library links libavcodec already (its H.264 decoder).
pkg_check_modules(AVCODEC REQUIRED libavcodec libavutil)

ra_add_library(webrtcadapter
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/webrtcadapter.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/webrtcadapter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/transporttuning.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/transporttuning.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/screenvp8decoder.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/screenvp8decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/pulseaudiodevice.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/pulseaudiodevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/voicegatedaudiodevice.h
    ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/voicegatedaudiodevice.cpp
  # libyuv's include folder comes only with its own target (tg_owt links it privately).
  PUBLIC_LIBS tg_owt::tg_owt tg_owt::libyuv Qt6::Core
  PRIVATE_LIBS ${PULSEAUDIO_LINK_LIBRARIES} ${NSS_LINK_LIBRARIES} ${AVCODEC_LINK_LIBRARIES})
# libpulse's own flags would add -D_REENTRANT (a no-op for glibc) and make the shared precompiled
# header below unusable for every consumer, which lacks it.
target_include_directories(webrtcadapter PRIVATE ${PULSEAUDIO_INCLUDE_DIRS} ${NSS_INCLUDE_DIRS} ${AVCODEC_INCLUDE_DIRS})
target_compile_definitions(webrtcadapter PUBLIC DCHECK_ALWAYS_ON QT_NO_EMIT)

set(RA_WEBRTC_ADAPTER_HEADER ${CMAKE_CURRENT_LIST_DIR}/desktopcollect/webrtcadapter.h
    CACHE INTERNAL "the WebRTC adapter header")

target_precompile_headers(webrtcadapter PRIVATE
  "$<$<COMPILE_LANGUAGE:CXX>:${RA_WEBRTC_ADAPTER_HEADER}>")

function(ra_webrtc_precompiled_header target)
  target_precompile_headers(${target} REUSE_FROM webrtcadapter)
endfunction()
