#pragma once

#include "businessService/sessionservices.h"

class FileTransfer;

// Hands the session engine the file-transfer coordinator through the engine's service
// interface. GUI thread only.
class FileTransferServiceAdapter : public FileTransferService {
public:
    // coordinator null means the process-wide one, reached on first use.
    explicit FileTransferServiceAdapter(FileTransfer* coordinator = nullptr);

    void init() override;
    void setObserver(MainWindowObserver* observer) override;
    void onMessage(QByteArray& message) override;
    void cancelAll() override;
    void interruptAll() override;
    void fileChannelBufferedAmountChanged() override;
    void setLinkUp(bool up) override;
    void setSessionActive(int active) override;
    void setKeepSyncChoice(bool keep) override;
    void setSyncEnabled(bool enabled) override;

    // Registers a process-wide adapter of the process-wide coordinator with the engine.
    static void registerWithEngine();

private:
    FileTransfer* coordinator() const;
    FileTransfer* m_coordinator;
};
