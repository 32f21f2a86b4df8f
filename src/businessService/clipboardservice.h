#pragma once

#include "businessService/sessionservices.h"

class ClipBoard;

// Hands the session engine the clipboard hand-over through the engine's service interface, so
// the copied-files, paste and permission messages reach ClipBoard::onMessage. GUI thread only.
class ClipBoardServiceAdapter : public ClipBoardService {
public:
    // clipboard null means the process-wide one, made on first use.
    explicit ClipBoardServiceAdapter(ClipBoard* clipboard = nullptr);

    void onMessage(const QJsonObject& message) override;
    void clearRemoteFiles() override;

    // Registers a process-wide adapter of the process-wide clipboard with the engine and lets
    // the file-transfer coordinator create and set it up. Call at start-up, before the engine
    // registers its window observer.
    static void registerWithEngine();

private:
    ClipBoard* clipboard() const;
    ClipBoard* m_clipboard;
};
