#pragma once

#include "voice/RadioOutput.h"

#include <optional>
#include <vector>

// An output without a device: the mix is pulled by `render` and kept in `rendered`.
class OfflineOutput final : public RadioOutput
{
    Q_OBJECT
public:
    using RadioOutput::RadioOutput;

    // Makes the next start fail with this reason (none: starts succeed).
    std::optional<QString> refuseWith;
    std::vector<float> rendered;
    int starts = 0;

    std::expected<void, QString> start(RadioMixer &mixer) override;
    void stop() override { m_mixer = nullptr; }
    bool running() const { return m_mixer != nullptr; }

    // Pulls `frames` samples, as a device would; nothing while stopped.
    void render(qsizetype frames);
    // The device went away.
    void fail(const QString &reason);

private:
    RadioMixer *m_mixer = nullptr;
};
