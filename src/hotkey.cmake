# Process-wide global hotkey over X11 key grabs.
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
ra_add_library(hotkey
  SOURCES hotkey/qhotkey.h hotkey/qhotkey_p.h hotkey/qhotkey.cpp hotkey/qhotkey_x11.cpp
  PUBLIC_LIBS Qt6::Core Qt6::Gui
  PRIVATE_LIBS X11::X11 PkgConfig::XCB)
