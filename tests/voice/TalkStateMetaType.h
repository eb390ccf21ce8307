#pragma once

// The talk button's state travels through QSignalSpy and test data rows; declared once here because
// several test classes of this folder are compiled together.

#include "engine/PushToTalk.h"

#include <QMetaType>

Q_DECLARE_METATYPE(PushToTalk::State)
