#pragma once
// Opening a saved document in the desktop's program for its type.
#include <QString>

namespace tarnix {

// Opens the document in the desktop's program for its type. Without parameters the desktop opens it;
// with parameters the program its default desktop entry names is started with the document and the
// parameters (split as a shell would). Returns why that failed; empty when it started.
QString openDocument(const QString& path, const QString& parameters);

} // namespace tarnix
