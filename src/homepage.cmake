# The home page: layout, pages and agreement gate, own addresses and identification code, and the
# connect box. Used by the main window.
ra_add_library(homepage
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gui/connectionwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/gui/connectionwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gui/connectionwidget_addresses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gui/connectionwidget_connect.cpp
  PUBLIC_LIBS foundation shellui settingsui signaling desktopservices quor Qt6::Widgets Qt6::Network)

# The main window shows the home page; linked once every library of this folder is declared.
function(ra_link_home_page)
  if(TARGET mainwindow)
    target_link_libraries(mainwindow PRIVATE homepage)
  endif()
endfunction()
cmake_language(DEFER CALL ra_link_home_page)
