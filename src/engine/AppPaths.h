#pragma once

#include <QString>

// Where Quillfield keeps its files and finds its run-time resources.
namespace AppPaths {
// GenericDataLocation + "/Quillfield" (created on demand). QF_SUPPORT_DIR overrides it (tests).
QString supportDir();
// The folder beside the binary holding atc-core.js, core.html, engine/, fonts/, pages/.
// QF_RESOURCES_DIR overrides it.
QString resourceDir();
QString resource(const QString &relativePath);
} // namespace AppPaths
