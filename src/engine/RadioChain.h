#pragma once

// The radio audio chain as the app settings see it: the VHF effect switch and the output
// volume. The voice subsystem's audio chain implements it and registers with AppSettings.
class RadioChain
{
public:
    virtual ~RadioChain() = default;
    // Off bypasses the voice EQ and silences the hiss.
    virtual void setVhfEffect(bool on) = 0;
    // 0 to 1.
    virtual void setVolume(float volume) = 0;
};
