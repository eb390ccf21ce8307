#include "voice/OnDeviceRuntimes.h"

#include "engine/SettingsStore.h"
#include "voice/KokoroVoice.h"

OnDeviceRuntimes &OnDeviceRuntimes::installed()
{
    static OnDeviceRuntimes runtimes;
    return runtimes;
}

KokoroVoice *OnDeviceRuntimes::radioVoice()
{
    static KokoroVoice *voice = nullptr;
    if (!voice && installed().hasKokoro())
        voice = new KokoroVoice(installed().kokoro, SettingsStore::instance());
    return voice;
}

OnDeviceModel *OnDeviceRuntimes::radioVoiceModel()
{
    KokoroVoice *voice = radioVoice();
    return voice ? &voice->model() : nullptr;
}
