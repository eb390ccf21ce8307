/*
 * Stands in for a sound device: the caller pulls the mix by hand, and each pull is appended to one
 * growing buffer.
 */
#include "voice/OfflineOutput.h"

#include "voice/RadioMixer.h"

std::expected<void, QString> OfflineOutput::start(RadioMixer &mixer)
{
    // Refused starts count too.
    ++starts;
    if (refuseWith)
        return std::unexpected(*refuseWith);
    m_mixer = &mixer;
    return {};
}

void OfflineOutput::render(qsizetype frames)
{
    if (!m_mixer || frames <= 0)
        return;
    const size_t from = rendered.size();
    rendered.resize(from + size_t(frames));
    m_mixer->render(rendered.data() + from, frames);
}

void OfflineOutput::fail(const QString &reason)
{
    m_mixer = nullptr;
    emit lost(reason);
}
