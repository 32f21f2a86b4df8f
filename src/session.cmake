# The session engine's core (conductor, window proxy, session services) joins the engine library
# beside the connection managers; it needs the media plumbing and the signaling manager.
target_sources(engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/businessService/sessionwindow.h
  ${CMAKE_CURRENT_LIST_DIR}/businessService/sessionservices.h
  ${CMAKE_CURRENT_LIST_DIR}/businessService/sessionservices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/businessService/mainwindowproxy.h
  ${CMAKE_CURRENT_LIST_DIR}/businessService/mainwindowproxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/businessService/conductorobserver.h
  ${CMAKE_CURRENT_LIST_DIR}/businessService/conductorobserver.cpp)
target_link_libraries(engine PUBLIC desktopcollect signaling desktopservices foundation)
ra_webrtc_precompiled_header(engine)
