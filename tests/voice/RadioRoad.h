#pragma once

#include "NotingVoice.h"

#include "engine/EngineSession.h"
#include "voice/HostedVoice.h"
#include "voice/OfflineOutput.h"
#include "voice/RadioAudio.h"
#include "voice/RadioVoiceDispatcher.h"

#include <QTimer>

// The radio of a road test as the app makes it, its system voice noting each line it gives audio
// for, mixed into an offline output that a "device" pulls in real time. Outlives the road.
struct RadioRoad
{
    OfflineOutput *output = new OfflineOutput;
    RadioAudio audio{std::unique_ptr<RadioOutput>(output)};
    NotingVoice *noting = nullptr;
    RadioVoiceDispatcher *voice = nullptr;
    QTimer device;

    // Where a voiced line lies in the rendered output. The dispatcher hands a line to the chain
    // as soon as it has its audio, and the device renders on this thread, so the line's first
    // sample is the next one rendered.
    struct Played
    {
        QString noted; // as in NotingVoice::voiced
        size_t start = 0;
        size_t frames = 0;
        AudioBuffer audio;
    };
    QList<Played> played;

    // Gives the session this radio.
    void install(SessionParts &p)
    {
        AppSettings *settings = p.appSettings;
        p.radioVoice = [this, settings](CoreRuntime &core) -> RadioVoice * {
            RadioVoiceDispatcher::Engines e;
            e.hosted = std::make_unique<HostedVoice>();
            auto n = std::make_unique<NotingVoice>();
            noting = n.get();
            noting->onVoiced = [this](const QString &noted, const AudioBuffer &audio) {
                played.append({noted, output->rendered.size(), size_t(audio.frames()), audio});
            };
            e.apple = std::move(n);
            voice = new RadioVoiceDispatcher(core, audio, *settings, std::move(e));
            return voice;
        };
    }

    void startDevice()
    {
        device.setTimerType(Qt::PreciseTimer);
        QObject::connect(&device, &QTimer::timeout, &device, [this] { output->render(882); });
        device.start(20);
    }
};
