/*
 * Keeps one launcher slot for the process and tracks the phase of a hand-off. start() turns a
 * request away while the phase is working, otherwise notes who asked and passes it to the virtual
 * handOff().
 */
#include "tower/XPlaneTowerLauncher.h"

#include <QPointer>

namespace {
QPointer<XPlaneTowerLauncher> &installed()
{
    static QPointer<XPlaneTowerLauncher> launcher;
    return launcher;
}
} // namespace

XPlaneTowerLauncher &XPlaneTowerLauncher::shared()
{
    if (XPlaneTowerLauncher *l = installed())
        return *l;
    // Never deleted, so a reference handed out earlier stays valid after another launcher is
    // installed.
    static XPlaneTowerLauncher *base = new XPlaneTowerLauncher;
    return *base;
}

void XPlaneTowerLauncher::install(XPlaneTowerLauncher *launcher)
{
    installed() = launcher;
}

void XPlaneTowerLauncher::setPhase(const Phase &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void XPlaneTowerLauncher::start(const QString &icao, const std::optional<QString> &sectorId,
                                const std::optional<QUrl> &engineURL, const QObject *requester)
{
    // Holds only if handOff() sets the working phase; start() does not set it.
    if (m_phase.kind == Phase::Kind::working)
        return;
    m_requester = requester;
    handOff(icao, sectorId, engineURL);
}

void XPlaneTowerLauncher::handOff(const QString &icao, const std::optional<QString> &sectorId,
                                  const std::optional<QUrl> &engineURL)
{
    Q_UNUSED(icao);
    Q_UNUSED(sectorId);
    Q_UNUSED(engineURL);
}
