#pragma once
// The session's audio device, running only during a voice call. The voice engine initialises the
// device when the factory is made, starts playout as soon as the partner's audio track arrives and
// recording as soon as our audio sender exists; outside a call that would capture, process, encode,
// mix and play silence every 10 ms on both sides, and even an initialised device with nothing
// started wakes its thread every 10 ms. So the device this one wraps is made, initialised and
// started when a call begins, with the starts the engine asked for, and dropped when it ends;
// everything else goes to the device of the moment (one made but not initialised outside a call,
// which takes no device choices worth keeping).
//
// Threading: the voice engine calls it on its worker thread, setVoiceCaptureEnabled() on any
// thread; one lock orders the two. Release it on the thread that created it (the wrapped device
// checks that); a call's device is dropped on the thread that ended the call.

#include "desktopcollect/webrtcadapter.h"

#include <functional>
#include <mutex>

class VoiceGatedAudioDevice : public webrtc::AudioDeviceModule
{
public:
    using DeviceFactory = std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>()>;

    // `makeDevice` gives a new, uninitialised device each time; the gate starts open or closed as
    // webrtcadapter::voiceCaptureEnabled() says.
    explicit VoiceGatedAudioDevice(DeviceFactory makeDevice);
    ~VoiceGatedAudioDevice() override;

    // Opens or closes the gate of every live device (webrtcadapter::setVoiceCaptureEnabled).
    static void setAllOpen(bool open);

    // The engine's view: initialised and started when it asked for it, whether or not the gate
    // lets the device run yet.
    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport *audioCallback) override;
    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override;
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override;

    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override { return device()->ActiveAudioLayer(audioLayer); }
    int16_t PlayoutDevices() override { return device()->PlayoutDevices(); }
    int16_t RecordingDevices() override { return device()->RecordingDevices(); }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize], char guid[webrtc::kAdmMaxGuidSize]) override { return device()->PlayoutDeviceName(index, name, guid); }
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize], char guid[webrtc::kAdmMaxGuidSize]) override { return device()->RecordingDeviceName(index, name, guid); }
    int32_t SetPlayoutDevice(uint16_t index) override { return device()->SetPlayoutDevice(index); }
    int32_t SetPlayoutDevice(WindowsDeviceType type) override { return device()->SetPlayoutDevice(type); }
    int32_t SetRecordingDevice(uint16_t index) override { return device()->SetRecordingDevice(index); }
    int32_t SetRecordingDevice(WindowsDeviceType type) override { return device()->SetRecordingDevice(type); }
    int32_t PlayoutIsAvailable(bool* available) override { return device()->PlayoutIsAvailable(available); }
    int32_t InitPlayout() override { return device()->InitPlayout(); }
    bool PlayoutIsInitialized() const override { return device()->PlayoutIsInitialized(); }
    int32_t RecordingIsAvailable(bool* available) override { return device()->RecordingIsAvailable(available); }
    int32_t InitRecording() override { return device()->InitRecording(); }
    bool RecordingIsInitialized() const override { return device()->RecordingIsInitialized(); }
    int32_t InitSpeaker() override { return device()->InitSpeaker(); }
    bool SpeakerIsInitialized() const override { return device()->SpeakerIsInitialized(); }
    int32_t InitMicrophone() override { return device()->InitMicrophone(); }
    bool MicrophoneIsInitialized() const override { return device()->MicrophoneIsInitialized(); }
    int32_t SpeakerVolumeIsAvailable(bool* available) override { return device()->SpeakerVolumeIsAvailable(available); }
    int32_t SetSpeakerVolume(uint32_t volume) override { return device()->SetSpeakerVolume(volume); }
    int32_t SpeakerVolume(uint32_t* volume) const override { return device()->SpeakerVolume(volume); }
    int32_t MaxSpeakerVolume(uint32_t* maxVolume) const override { return device()->MaxSpeakerVolume(maxVolume); }
    int32_t MinSpeakerVolume(uint32_t* minVolume) const override { return device()->MinSpeakerVolume(minVolume); }
    int32_t MicrophoneVolumeIsAvailable(bool* available) override { return device()->MicrophoneVolumeIsAvailable(available); }
    int32_t SetMicrophoneVolume(uint32_t volume) override { return device()->SetMicrophoneVolume(volume); }
    int32_t MicrophoneVolume(uint32_t* volume) const override { return device()->MicrophoneVolume(volume); }
    int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const override { return device()->MaxMicrophoneVolume(maxVolume); }
    int32_t MinMicrophoneVolume(uint32_t* minVolume) const override { return device()->MinMicrophoneVolume(minVolume); }
    int32_t SpeakerMuteIsAvailable(bool* available) override { return device()->SpeakerMuteIsAvailable(available); }
    int32_t SetSpeakerMute(bool enable) override { return device()->SetSpeakerMute(enable); }
    int32_t SpeakerMute(bool* enabled) const override { return device()->SpeakerMute(enabled); }
    int32_t MicrophoneMuteIsAvailable(bool* available) override { return device()->MicrophoneMuteIsAvailable(available); }
    int32_t SetMicrophoneMute(bool enable) override { return device()->SetMicrophoneMute(enable); }
    int32_t MicrophoneMute(bool* enabled) const override { return device()->MicrophoneMute(enabled); }
    int32_t StereoPlayoutIsAvailable(bool* available) const override { return device()->StereoPlayoutIsAvailable(available); }
    int32_t SetStereoPlayout(bool enable) override { return device()->SetStereoPlayout(enable); }
    int32_t StereoPlayout(bool* enabled) const override { return device()->StereoPlayout(enabled); }
    int32_t StereoRecordingIsAvailable(bool* available) const override { return device()->StereoRecordingIsAvailable(available); }
    int32_t SetStereoRecording(bool enable) override { return device()->SetStereoRecording(enable); }
    int32_t StereoRecording(bool* enabled) const override { return device()->StereoRecording(enabled); }
    int32_t PlayoutDelay(uint16_t* delayMS) const override { return device()->PlayoutDelay(delayMS); }
    bool BuiltInAECIsAvailable() const override { return device()->BuiltInAECIsAvailable(); }
    bool BuiltInAGCIsAvailable() const override { return device()->BuiltInAGCIsAvailable(); }
    bool BuiltInNSIsAvailable() const override { return device()->BuiltInNSIsAvailable(); }
    int32_t EnableBuiltInAEC(bool enable) override { return device()->EnableBuiltInAEC(enable); }
    int32_t EnableBuiltInAGC(bool enable) override { return device()->EnableBuiltInAGC(enable); }
    int32_t EnableBuiltInNS(bool enable) override { return device()->EnableBuiltInNS(enable); }

private:
    void setOpen(bool open);
    // The device of the moment; a call's device stays alive for a caller still using it while
    // the call ends.
    rtc::scoped_refptr<webrtc::AudioDeviceModule> device() const;
    // Drops the call's device for a new uninitialised one; the old one is returned, to be
    // released outside the lock (that joins its thread).
    rtc::scoped_refptr<webrtc::AudioDeviceModule> replaceDeviceLocked();

    const DeviceFactory m_makeDevice;
    mutable std::mutex m_mutex;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_inner; // guarded by m_mutex
    webrtc::AudioTransport *m_callback = nullptr; // guarded by m_mutex
    bool m_innerRunning = false;   // m_inner initialised; guarded by m_mutex
    bool m_open = false;           // guarded by m_mutex
    bool m_initWanted = false;     // guarded by m_mutex
    bool m_playoutWanted = false;  // guarded by m_mutex
    bool m_recordingWanted = false; // guarded by m_mutex
};
