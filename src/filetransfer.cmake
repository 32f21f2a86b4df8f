# File transfer: the file channel's protocol, the sending and receiving workers and their
# coordinator. No widgets; the progress window plugs in through ProgressView.
ra_add_library(filetransfer
  SOURCES
    businessService/filechannellink.h
    businessService/filechannellink.cpp
    businessService/fileworker.h
    businessService/fileworker.cpp
    businessService/filesender.h
    businessService/filesender.cpp
    businessService/filereceiver.h
    businessService/filereceiver.cpp
    businessService/partialfiles.h
    businessService/partialfiles.cpp
    businessService/filepermissions.h
    businessService/filepermissions.cpp
    businessService/progressview.h
    businessService/filetransfer.h
    businessService/filetransfer.cpp
    businessService/filetransferservice.h
    businessService/filetransferservice.cpp
  PUBLIC_LIBS Qt6::Core engine foundation)
