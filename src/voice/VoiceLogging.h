#pragma once

#include <QLoggingCategory>

// The radio voices and Hold to Talk write to "quillfield.voice".
Q_DECLARE_LOGGING_CATEGORY(lcVoice)
