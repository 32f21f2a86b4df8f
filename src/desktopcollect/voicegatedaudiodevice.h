#pragma once
// The session's audio device, running only during a voice call. The voice engine starts playout
// as soon as the partner's audio track arrives and recording as soon as our audio sender exists;
// outside a call that would capture, process, encode, mix and play silence every 10 ms on both
// sides. This device remembers those starts and carries them out when a call begins, and stops
// both when it ends; everything else goes straight to the device it wraps.
//
// Threading: the voice engine calls it on its worker thread, setVoiceCaptureEnabled() on any
// thread; one lock orders the two. Release it on the thread that created it (the wrapped device
// checks that).

#include "desktopcollect/webrtcadapter.h"

#include <mutex>

class VoiceGatedAudioDevice : public webrtc::AudioDeviceModule
{
public:
    // `inner` starts gated or open as webrtcadapter::voiceCaptureEnabled() says.
    explicit VoiceGatedAudioDevice(rtc::scoped_refptr<webrtc::AudioDeviceModule> inner);
    ~VoiceGatedAudioDevice() override;

    // Opens or closes the gate of every live device (webrtcadapter::setVoiceCaptureEnabled).
    static void setAllOpen(bool open);

    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override;
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override;

    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override { return m_inner->ActiveAudioLayer(audioLayer); }
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override { return m_inner->RegisterAudioCallback(audioCallback); }
    int32_t Init() override { return m_inner->Init(); }
    int32_t Terminate() override { return m_inner->Terminate(); }
    bool Initialized() const override { return m_inner->Initialized(); }
    int16_t PlayoutDevices() override { return m_inner->PlayoutDevices(); }
    int16_t RecordingDevices() override { return m_inner->RecordingDevices(); }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize], char guid[webrtc::kAdmMaxGuidSize]) override { return m_inner->PlayoutDeviceName(index, name, guid); }
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize], char guid[webrtc::kAdmMaxGuidSize]) override { return m_inner->RecordingDeviceName(index, name, guid); }
    int32_t SetPlayoutDevice(uint16_t index) override { return m_inner->SetPlayoutDevice(index); }
    int32_t SetPlayoutDevice(WindowsDeviceType device) override { return m_inner->SetPlayoutDevice(device); }
    int32_t SetRecordingDevice(uint16_t index) override { return m_inner->SetRecordingDevice(index); }
    int32_t SetRecordingDevice(WindowsDeviceType device) override { return m_inner->SetRecordingDevice(device); }
    int32_t PlayoutIsAvailable(bool* available) override { return m_inner->PlayoutIsAvailable(available); }
    int32_t InitPlayout() override { return m_inner->InitPlayout(); }
    bool PlayoutIsInitialized() const override { return m_inner->PlayoutIsInitialized(); }
    int32_t RecordingIsAvailable(bool* available) override { return m_inner->RecordingIsAvailable(available); }
    int32_t InitRecording() override { return m_inner->InitRecording(); }
    bool RecordingIsInitialized() const override { return m_inner->RecordingIsInitialized(); }
    int32_t InitSpeaker() override { return m_inner->InitSpeaker(); }
    bool SpeakerIsInitialized() const override { return m_inner->SpeakerIsInitialized(); }
    int32_t InitMicrophone() override { return m_inner->InitMicrophone(); }
    bool MicrophoneIsInitialized() const override { return m_inner->MicrophoneIsInitialized(); }
    int32_t SpeakerVolumeIsAvailable(bool* available) override { return m_inner->SpeakerVolumeIsAvailable(available); }
    int32_t SetSpeakerVolume(uint32_t volume) override { return m_inner->SetSpeakerVolume(volume); }
    int32_t SpeakerVolume(uint32_t* volume) const override { return m_inner->SpeakerVolume(volume); }
    int32_t MaxSpeakerVolume(uint32_t* maxVolume) const override { return m_inner->MaxSpeakerVolume(maxVolume); }
    int32_t MinSpeakerVolume(uint32_t* minVolume) const override { return m_inner->MinSpeakerVolume(minVolume); }
    int32_t MicrophoneVolumeIsAvailable(bool* available) override { return m_inner->MicrophoneVolumeIsAvailable(available); }
    int32_t SetMicrophoneVolume(uint32_t volume) override { return m_inner->SetMicrophoneVolume(volume); }
    int32_t MicrophoneVolume(uint32_t* volume) const override { return m_inner->MicrophoneVolume(volume); }
    int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const override { return m_inner->MaxMicrophoneVolume(maxVolume); }
    int32_t MinMicrophoneVolume(uint32_t* minVolume) const override { return m_inner->MinMicrophoneVolume(minVolume); }
    int32_t SpeakerMuteIsAvailable(bool* available) override { return m_inner->SpeakerMuteIsAvailable(available); }
    int32_t SetSpeakerMute(bool enable) override { return m_inner->SetSpeakerMute(enable); }
    int32_t SpeakerMute(bool* enabled) const override { return m_inner->SpeakerMute(enabled); }
    int32_t MicrophoneMuteIsAvailable(bool* available) override { return m_inner->MicrophoneMuteIsAvailable(available); }
    int32_t SetMicrophoneMute(bool enable) override { return m_inner->SetMicrophoneMute(enable); }
    int32_t MicrophoneMute(bool* enabled) const override { return m_inner->MicrophoneMute(enabled); }
    int32_t StereoPlayoutIsAvailable(bool* available) const override { return m_inner->StereoPlayoutIsAvailable(available); }
    int32_t SetStereoPlayout(bool enable) override { return m_inner->SetStereoPlayout(enable); }
    int32_t StereoPlayout(bool* enabled) const override { return m_inner->StereoPlayout(enabled); }
    int32_t StereoRecordingIsAvailable(bool* available) const override { return m_inner->StereoRecordingIsAvailable(available); }
    int32_t SetStereoRecording(bool enable) override { return m_inner->SetStereoRecording(enable); }
    int32_t StereoRecording(bool* enabled) const override { return m_inner->StereoRecording(enabled); }
    int32_t PlayoutDelay(uint16_t* delayMS) const override { return m_inner->PlayoutDelay(delayMS); }
    bool BuiltInAECIsAvailable() const override { return m_inner->BuiltInAECIsAvailable(); }
    bool BuiltInAGCIsAvailable() const override { return m_inner->BuiltInAGCIsAvailable(); }
    bool BuiltInNSIsAvailable() const override { return m_inner->BuiltInNSIsAvailable(); }
    int32_t EnableBuiltInAEC(bool enable) override { return m_inner->EnableBuiltInAEC(enable); }
    int32_t EnableBuiltInAGC(bool enable) override { return m_inner->EnableBuiltInAGC(enable); }
    int32_t EnableBuiltInNS(bool enable) override { return m_inner->EnableBuiltInNS(enable); }

private:
    void setOpen(bool open);

    const rtc::scoped_refptr<webrtc::AudioDeviceModule> m_inner;
    mutable std::mutex m_mutex;
    bool m_open = false;           // guarded by m_mutex
    bool m_playoutWanted = false;  // guarded by m_mutex
    bool m_recordingWanted = false; // guarded by m_mutex
};
