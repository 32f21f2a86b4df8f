#include "businessService/filetransferservice.h"

#include "businessService/filetransfer.h"

FileTransferServiceAdapter::FileTransferServiceAdapter(FileTransfer* coordinator)
    : m_coordinator(coordinator)
{
}

FileTransfer* FileTransferServiceAdapter::coordinator() const
{
    return m_coordinator ? m_coordinator : FileTransfer::instance();
}

void FileTransferServiceAdapter::init()
{
    coordinator()->init();
}

void FileTransferServiceAdapter::setObserver(MainWindowObserver* observer)
{
    coordinator()->setObserver(observer);
}

void FileTransferServiceAdapter::onMessage(QByteArray& message)
{
    coordinator()->onMessage(message);
}

void FileTransferServiceAdapter::cancelAll()
{
    coordinator()->cancelAll();
}

void FileTransferServiceAdapter::interruptAll()
{
    coordinator()->interruptAll();
}

void FileTransferServiceAdapter::fileChannelBufferedAmountChanged()
{
    coordinator()->bufferedAmountChanged();
}

void FileTransferServiceAdapter::setLinkUp(bool up)
{
    coordinator()->setLinkUp(up);
}

void FileTransferServiceAdapter::setSessionActive(int active)
{
    coordinator()->setSessionActive(active);
}

void FileTransferServiceAdapter::setKeepSyncChoice(bool keep)
{
    coordinator()->setKeepSyncChoice(keep);
}

void FileTransferServiceAdapter::setSyncEnabled(bool enabled)
{
    coordinator()->setSyncEnabled(enabled);
}

void FileTransferServiceAdapter::registerWithEngine()
{
    static FileTransferServiceAdapter adapter;
    SessionServices::setFileTransfer(&adapter);
}
