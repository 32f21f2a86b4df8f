#include "desktopcollect/voicegatedaudiodevice.h"

#include <QDebug>

#include <set>

namespace {
std::mutex g_devicesMutex;
std::set<VoiceGatedAudioDevice *> g_devices; // guarded by g_devicesMutex
} // namespace

VoiceGatedAudioDevice::VoiceGatedAudioDevice(DeviceFactory makeDevice)
    : m_makeDevice(std::move(makeDevice)), m_inner(m_makeDevice())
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

rtc::scoped_refptr<webrtc::AudioDeviceModule> VoiceGatedAudioDevice::device() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inner;
}

rtc::scoped_refptr<webrtc::AudioDeviceModule> VoiceGatedAudioDevice::replaceDeviceLocked()
{
    rtc::scoped_refptr<webrtc::AudioDeviceModule> old = std::move(m_inner);
    m_inner = m_makeDevice();
    m_innerRunning = false;
    if (m_callback)
        m_inner->RegisterAudioCallback(m_callback);
    return old;
}

void VoiceGatedAudioDevice::setOpen(bool open)
{
    rtc::scoped_refptr<webrtc::AudioDeviceModule> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (open == m_open)
            return;
        m_open = open;
        if (open) {
            if (!m_initWanted)
                return;
            if (!m_innerRunning && m_inner->Init() != 0) {
                qWarning() << "The audio device could not be initialised; the voice call stays silent";
                return;
            }
            m_innerRunning = true;
            if (m_playoutWanted && m_inner->InitPlayout() == 0)
                m_inner->StartPlayout();
            if (m_recordingWanted && m_inner->InitRecording() == 0)
                m_inner->StartRecording();
        } else if (m_innerRunning) {
            m_inner->StopRecording();
            m_inner->StopPlayout();
            m_inner->Terminate();
            ended = replaceDeviceLocked();
        }
    }
}

int32_t VoiceGatedAudioDevice::Init()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_initWanted = true;
    if (!m_open || m_innerRunning)
        return 0;
    const int32_t result = m_inner->Init();
    m_innerRunning = result == 0;
    return result;
}

int32_t VoiceGatedAudioDevice::Terminate()
{
    rtc::scoped_refptr<webrtc::AudioDeviceModule> ended;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_initWanted = false;
    if (!m_innerRunning)
        return 0;
    const int32_t result = m_inner->Terminate();
    ended = replaceDeviceLocked();
    return result;
}

bool VoiceGatedAudioDevice::Initialized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initWanted;
}

int32_t VoiceGatedAudioDevice::RegisterAudioCallback(webrtc::AudioTransport *audioCallback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = audioCallback;
    return m_inner->RegisterAudioCallback(audioCallback);
}

int32_t VoiceGatedAudioDevice::StartPlayout()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playoutWanted = true;
    return m_innerRunning ? m_inner->StartPlayout() : 0;
}

int32_t VoiceGatedAudioDevice::StopPlayout()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playoutWanted = false;
    return m_inner->StopPlayout();
}

bool VoiceGatedAudioDevice::Playing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_playoutWanted;
}

int32_t VoiceGatedAudioDevice::StartRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordingWanted = true;
    return m_innerRunning ? m_inner->StartRecording() : 0;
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
