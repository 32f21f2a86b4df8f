# Settings, account and records UI: the settings window and its pages, the settings rows and
# groups, the connection-history and blacklist lists. Each group of sources keeps its own list.

# Settings rows and groups; the record lists of the history and blacklist pages.
set(SETTINGSUI_RECORDS_SOURCES
  gui/settingsitemwidget.h
  gui/settingsitemwidget.cpp
  gui/settingsgroupwidget.h
  gui/settingsgroupwidget.cpp
  connectrecord/recordlist.h
  connectrecord/recordlistpaint.h
  connectrecord/recordlistpaint.cpp
  connectrecord/model.h
  connectrecord/model.cpp
  connectrecord/sortfilterproxymodel.h
  connectrecord/sortfilterproxymodel.cpp
  connectrecord/headerview.h
  connectrecord/headerview.cpp
  connectrecord/heightdelegate.h
  connectrecord/heightdelegate.cpp
  connectrecord/indexwidget.h
  connectrecord/indexwidget.cpp
  connectrecord/remoteview.h
  connectrecord/remoteview.cpp
  connectrecord/connectitemmodel.h
  connectrecord/connectitemmodel.cpp
  connectrecord/outingoingwidget.h
  connectrecord/outingoingwidget.cpp
  connectrecord/connectionrecordwidget.h
  connectrecord/connectionrecordwidget.cpp
  connectrecord/blackitemmodel.h
  connectrecord/blackitemmodel.cpp
  connectrecord/blacklistwidget.h
  connectrecord/blacklistwidget.cpp
  connectrecord/blackdialog.h
  connectrecord/blackdialog.cpp
)

# The account button and sign-in prompt, the end-user agreement page and viewer.
set(SETTINGSUI_ACCOUNT_SOURCES
  gui/agreementtext.h
  gui/agreementtext.cpp
  gui/viewagreenmentwidget.h
  gui/viewagreenmentwidget.cpp
  gui/useragreementwidget.h
  gui/useragreementwidget.cpp
  gui/userloginwidget.h
  gui/userloginwidget.cpp
  gui/usertitlebar.h
  gui/usertitlebar.cpp
)

# The "Basic" page: connection permissions, secure mode and its password dialogs.
set(SETTINGSUI_BASIC_SOURCES
  gui/editdialog.h
  gui/editdialog.cpp
  gui/connectionmethodpage.h
  gui/connectionmethodpage.cpp
)

# The settings window over its four pages.
set(SETTINGSUI_WINDOW_SOURCES
  gui/settingswindow.h
  gui/settingswindow.cpp
)

ra_add_library(settingsui
  SOURCES ${SETTINGSUI_RECORDS_SOURCES} ${SETTINGSUI_ACCOUNT_SOURCES} ${SETTINGSUI_BASIC_SOURCES}
          ${SETTINGSUI_WINDOW_SOURCES}
  PUBLIC_LIBS foundation shellui quor Qt6::Widgets
  PRIVATE_LIBS desktopservices signaling filetransferui)

# The agreement texts, one per language variant, under ":/agreement/resource/". Linked into every
# program that links the library, so the texts are there before any page asks for them.
set(SETTINGSUI_AGREEMENT_TEXTS US CN HK TW UH TT)
list(TRANSFORM SETTINGSUI_AGREEMENT_TEXTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/resources/agreement/agreement_)
list(TRANSFORM SETTINGSUI_AGREEMENT_TEXTS APPEND .txt)
qt_add_resources(settingsui settingsui_agreement
  PREFIX /agreement/resource
  BASE ${CMAKE_CURRENT_LIST_DIR}/resources/agreement
  FILES ${SETTINGSUI_AGREEMENT_TEXTS})
