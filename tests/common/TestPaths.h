#pragma once

// Where the checkout and the build's binaries are. Defined in one generated file of the build, so test
// objects hold no absolute path of their own.

#include <QString>
#include "common/TestPaths.h"

QString qfSourceDir();
QString qfBinDir();
