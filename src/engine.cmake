# Session engine: the connection-manager and window-bridge interfaces and the LAN managers.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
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
    businessService/reconnectproof.h
    businessService/reconnectproof.cpp
    businessService/heldmessages.h
    businessService/heldmessages.cpp
  PUBLIC_LIBS foundation desktopservices Qt6::Core Qt6::Network Qt6::WebSockets
  PRIVATE_LIBS OpenSSL::Crypto)
