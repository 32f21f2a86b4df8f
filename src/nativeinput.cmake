# Native X11 support library: XTest injection, key sequences, window and process handles.
# Deliberately free of Qt so it can be tested and reused on its own.
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
# Unicode to keysym and back, for typing by symbol on any layout.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
ra_add_library(nativeinput
  SOURCES
    nativeinput/screenpoint.h
    nativeinput/screenrect.h nativeinput/screenrect.cpp
    nativeinput/monotonictimer.h nativeinput/monotonictimer.cpp
    nativeinput/inputinjector.h nativeinput/inputinjector.cpp
    nativeinput/layoutkeys.h nativeinput/layoutkeys.cpp
    nativeinput/keysequence.h nativeinput/keysequence.cpp
    nativeinput/desktopwindow.h nativeinput/desktopwindow.cpp
    nativeinput/processinfo.h nativeinput/processinfo.cpp
    nativeinput/namepattern.h
  PRIVATE_LIBS X11::X11 X11::Xtst X11::Xi PkgConfig::XKBCOMMON)
