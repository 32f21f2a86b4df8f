#include "common/commondata.h"

#include <QDebug>

namespace {
const char* boolText(bool value)
{
    return value ? "true" : "false";
}
}  // namespace

CommonData* CommonData::instance()
{
    static CommonData data;
    return &data;
}

CommonData::CommonData()
{
    qDebug() << "CommonData constructor";
}

CommonData::~CommonData()
{
    qDebug() << "CommonData destructor";
}

ControlStatus CommonData::getControlStatus() const
{
    return m_controlStatus;
}

void CommonData::setControlStatus(ControlStatus status)
{
    qDebug() << "Control status changed from" << int(m_controlStatus) << "to" << int(status);
    m_controlStatus = status;
}

VoiceStatus CommonData::getVoiceStatus() const
{
    return m_voiceStatus;
}

void CommonData::setVoiceStatus(VoiceStatus status)
{
    qDebug() << "Voice status changed from" << int(m_voiceStatus) << "to" << int(status);
    m_voiceStatus = status;
}

bool CommonData::getVoiceRequest() const
{
    return m_bVoiceRequest;
}

void CommonData::setVoiceRequest(bool ownRequest)
{
    qDebug() << "Voice request changed from" << boolText(m_bVoiceRequest) << "to" << boolText(ownRequest);
    m_bVoiceRequest = ownRequest;
}

ConnnectionType CommonData::getConnectType() const
{
    return m_connectType;
}

void CommonData::setConnectType(int type)
{
    qDebug() << "Connection type changed from" << int(m_connectType) << "to" << type;
    m_connectType = static_cast<ConnnectionType>(type);
}

bool CommonData::getKeyboaedARstate() const
{
    return m_bKeyboardARstate;
}

void CommonData::setKeyboaedARstate(bool state)
{
    qDebug() << "Keyboard AR state changed from" << boolText(m_bKeyboardARstate) << "to" << boolText(state);
    m_bKeyboardARstate = state;
}

bool CommonData::getCommunity() const
{
    return m_bCommunity;
}

void CommonData::setCommunity(bool community)
{
    qDebug() << "Community state changed from" << boolText(m_bCommunity) << "to" << boolText(community);
    m_bCommunity = community;
}

int CommonData::getSwitchMode() const
{
    return m_switchMode;
}

void CommonData::setSwitchMode(int mode)
{
    qDebug() << "Switch mode changed from" << m_switchMode << "to" << mode;
    m_switchMode = mode;
}
