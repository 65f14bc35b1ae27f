#pragma once
// What a benchmark program that starts the web engine sets before its application object, as the
// program's own entry does: the engine's sandbox off for root (it refuses to start otherwise) and
// GL contexts shared with the engine.

#include <QCoreApplication>

namespace benchside {

inline void prepareForWebEngine() {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace benchside
