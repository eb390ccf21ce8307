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

    // Gives the session this radio.
    void install(SessionParts &p)
    {
        AppSettings *settings = p.appSettings;
        p.radioVoice = [this, settings](CoreRuntime &core) -> RadioVoice * {
            RadioVoiceDispatcher::Engines e;
            e.hosted = std::make_unique<HostedVoice>();
            auto n = std::make_unique<NotingVoice>();
            noting = n.get();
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
