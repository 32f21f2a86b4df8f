# Session engine: the connection-manager and window-bridge interfaces and the LAN managers.
ra_add_library(engine
  SOURCES
    businessService/connectmode.h
    businessService/transfermode.h
    businessService/exitflag.h
    businessService/connectmangerobserver.h
    businessService/connectionmanagerbase.h
    businessService/mainwindowobserver.h
    businessService/mainwindowinterface.h
    businessService/engineinterfaces.cpp
    businessService/lanenvelope.cpp
    businessService/lansocket.cpp
    businessService/clientconnectionmanager.cpp
    businessService/socketrequest.cpp
    businessService/serverconnectionmanager.cpp
    businessService/datachannelmessage.h
    businessService/datachannelmessage.cpp
    businessService/heldmessages.h
    businessService/heldmessages.cpp
  PUBLIC_LIBS foundation desktopservices Qt6::Core Qt6::Network Qt6::WebSockets)
