#pragma once

#include "app/FeedbackDesk.h"

class EngineSession;

// The context a feedback report carries: the running game as it is now, with the mission's
// progress while one is flown. Without a session, only the stored traffic level.
namespace SessionFeedback {
FeedbackDesk::Context context(const EngineSession *session,
                              const FeedbackDesk::SessionFacts::Aircraft *selected = nullptr);
} // namespace SessionFeedback
