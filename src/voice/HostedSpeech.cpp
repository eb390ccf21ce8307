/*
 * Answers with no text through the event loop, so a caller's chain moves on.
 */
#include "voice/HostedSpeech.h"

#include <QCoreApplication>
#include <QMetaObject>

void HostedSpeech::transcribe(const SpeechClip &, Done done)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(done)] { done(std::nullopt); },
                              Qt::QueuedConnection);
}
