#include "businessService/clipboardservice.h"

#include "businessService/clipboard.h"

ClipBoardServiceAdapter::ClipBoardServiceAdapter(ClipBoard* clipboard) : m_clipboard(clipboard) {}

ClipBoard* ClipBoardServiceAdapter::clipboard() const
{
    return m_clipboard ? m_clipboard : ClipBoard::instance();
}

void ClipBoardServiceAdapter::onMessage(const QJsonObject& message)
{
    clipboard()->onMessage(message);
}

void ClipBoardServiceAdapter::clearRemoteFiles()
{
    clipboard()->clearRemoteFiles();
}

void ClipBoardServiceAdapter::registerWithEngine()
{
    static ClipBoardServiceAdapter adapter;
    ClipBoard::install();
    SessionServices::setClipBoard(&adapter);
}
