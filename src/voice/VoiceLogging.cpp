/*
 * Gives the category declared in the header its single definition.
 */
#include "voice/VoiceLogging.h"

Q_LOGGING_CATEGORY(lcVoice, "quillfield.voice")
