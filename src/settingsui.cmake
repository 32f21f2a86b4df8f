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

ra_add_library(settingsui
  SOURCES ${SETTINGSUI_RECORDS_SOURCES}
  PUBLIC_LIBS foundation shellui quor Qt6::Widgets)
