# The program executable: a thin main over the subsystem libraries.
add_executable(remote-assistance ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
find_package(X11 REQUIRED)
target_link_libraries(remote-assistance PRIVATE mainwindow engine foundation desktopservices quor X11::X11)
include(${CMAKE_CURRENT_LIST_DIR}/webrtcadapter.cmake)
ra_webrtc_precompiled_header(remote-assistance)
# Shipped beside the executable, where the program looks first.
configure_file(${PROJECT_SOURCE_DIR}/data/remote-assistance.conf ${CMAKE_CURRENT_BINARY_DIR}/remote-assistance.conf COPYONLY)

# Installed like a desktop program: the executable, its installation settings, the theme icon and
# the launcher, each in its standard place under the prefix.
include(GNUInstallDirs)
install(TARGETS remote-assistance RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/remote-assistance.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/velmo-remote-assistance)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/velmo-remote-assistance.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/velmo-remote-assistance.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
