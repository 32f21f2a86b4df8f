// Out-of-line destructors give the interfaces one home for their vtables.
#include "businessService/connectionmanagerbase.h"
#include "businessService/mainwindowinterface.h"

ConnectMangerObserver::~ConnectMangerObserver() = default;
ConnectionManagerBase::~ConnectionManagerBase() = default;
MainWindowObserver::~MainWindowObserver() = default;
MainWindowInterface::~MainWindowInterface() = default;
