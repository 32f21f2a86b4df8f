#pragma once

#include <QObject>

// Session state that several windows read at the same moment but none owns. The enumerators are
// reachable both plainly (BeControlled) and through the class (CommonData::BeControlled).
enum ControlStatus : int {
    ControlNone = -1,
    BeControlled = 0,
    Controlling = 1,
};

enum VoiceStatus : int {
    VoiceIdle = -1,
    VoiceRequesting = 0,
    VoiceTalking = 1,
};

enum ConnnectionType : int {
    ConnectNone = -1,
    ConnectByIp = 0,
    ConnectBySignaling = 1,
};

// Process-wide, created on first use; GUI thread only, no lock, no signals: writers call the
// setters (each logs old and new value, also when nothing changes), readers poll the getters.
class CommonData : public QObject
{
    Q_OBJECT

public:
    using ControlStatus = ::ControlStatus;
    using VoiceStatus = ::VoiceStatus;
    using ConnnectionType = ::ConnnectionType;
    using enum ::ControlStatus;
    using enum ::VoiceStatus;
    using enum ::ConnnectionType;

    static CommonData* instance();

    ControlStatus getControlStatus() const;
    void setControlStatus(ControlStatus status);

    VoiceStatus getVoiceStatus() const;
    void setVoiceStatus(VoiceStatus status);

    // True when this computer made the pending voice request, false when the partner did.
    bool getVoiceRequest() const;
    void setVoiceRequest(bool ownRequest);

    ConnnectionType getConnectType() const;
    // Takes the plain wire number too (-1 resets).
    void setConnectType(int type);

    bool getKeyboaedARstate() const;
    void setKeyboaedARstate(bool state);

    bool getCommunity() const;
    void setCommunity(bool community);

    // The mode granted for the running session (0 view, 1 control); remote input is injected
    // only on the controlled side in control mode.
    int getSwitchMode() const;
    void setSwitchMode(int mode);

private:
    CommonData();
    ~CommonData() override;

    ControlStatus m_controlStatus = ControlNone;
    VoiceStatus m_voiceStatus = VoiceIdle;
    bool m_bVoiceRequest = false;
    ConnnectionType m_connectType = ConnectNone;
    bool m_bKeyboardARstate = false;
    bool m_bCommunity = false;
    int m_switchMode = 0;
};
