#pragma once
// Audio for the library's test audio device module, which moves 10 ms blocks of 16-bit samples
// between a capturer, the voice engine and a renderer on its own thread: here the capturer reads the
// default PulseAudio source and the renderer plays to the default sink. Without a reachable server
// both stay silent after one warning.

#include "desktopcollect/webrtcadapter.h"

#include <memory>

class PulseAudioStream;

class PulseAudioCapturer final : public webrtc::TestAudioDeviceModule::Capturer
{
public:
    PulseAudioCapturer();
    ~PulseAudioCapturer() override;

    int SamplingFrequency() const override;
    int NumChannels() const override;
    // Runs on the audio module's thread; opens the source on its first call while voice capture is
    // enabled (closes it again when it is not) and always fills one 10 ms block (silence for what
    // the source has not delivered yet).
    bool Capture(rtc::BufferT<int16_t> *buffer) override;

private:
    std::unique_ptr<PulseAudioStream> m_stream;
};

class PulseAudioRenderer final : public webrtc::TestAudioDeviceModule::Renderer
{
public:
    PulseAudioRenderer();
    ~PulseAudioRenderer() override;

    int SamplingFrequency() const override;
    int NumChannels() const override;
    // Runs on the audio module's thread; opens the sink on its first call.
    bool Render(rtc::ArrayView<const int16_t> data) override;

private:
    std::unique_ptr<PulseAudioStream> m_stream;
};
