#include "desktopcollect/voicegatedaudiodevice.h"

#include <QDebug>

#include <set>

namespace {
std::mutex g_devicesMutex;
std::set<VoiceGatedAudioDevice *> g_devices; // guarded by g_devicesMutex
} // namespace

VoiceGatedAudioDevice::VoiceGatedAudioDevice(rtc::scoped_refptr<webrtc::AudioDeviceModule> inner)
    : m_inner(std::move(inner))
{
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    m_open = webrtcadapter::voiceCaptureEnabled();
    g_devices.insert(this);
}

VoiceGatedAudioDevice::~VoiceGatedAudioDevice()
{
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices.erase(this);
}

void VoiceGatedAudioDevice::setAllOpen(bool open)
{
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    for (VoiceGatedAudioDevice *device : g_devices)
        device->setOpen(open);
}

void VoiceGatedAudioDevice::setOpen(bool open)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (open == m_open)
        return;
    m_open = open;
    if (open) {
        if (m_playoutWanted && m_inner->InitPlayout() == 0)
            m_inner->StartPlayout();
        if (m_recordingWanted && m_inner->InitRecording() == 0)
            m_inner->StartRecording();
    } else {
        m_inner->StopRecording();
        m_inner->StopPlayout();
    }
}

int32_t VoiceGatedAudioDevice::StartPlayout()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playoutWanted = true;
    return m_open ? m_inner->StartPlayout() : 0;
}

int32_t VoiceGatedAudioDevice::StopPlayout()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playoutWanted = false;
    return m_inner->StopPlayout();
}

// The engine's view: started when it asked for it, whether or not the gate lets it run yet.
bool VoiceGatedAudioDevice::Playing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_playoutWanted;
}

int32_t VoiceGatedAudioDevice::StartRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordingWanted = true;
    return m_open ? m_inner->StartRecording() : 0;
}

int32_t VoiceGatedAudioDevice::StopRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordingWanted = false;
    return m_inner->StopRecording();
}

bool VoiceGatedAudioDevice::Recording() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordingWanted;
}
