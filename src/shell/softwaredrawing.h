#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>

// Textoria draws in software. Its windows are plain widgets, and its web views
// (the start page, the MMS preview) show light pages, so a graphics driver buys
// nothing. Loaded, it costs a great deal: on a machine without a GPU, Mesa's
// llvmpipe alone maps some 60 MB into the process and Chromium's GPU thread
// keeps its own buffers on top. The choice is made only where the user made
// none: a QT_QUICK_BACKEND or QT_XCB_GL_INTEGRATION of their own keeps the
// driver (and the flags they gave the browser) as they said.
namespace SoftwareDrawing {

// The variables to set, in order, for a program started with `env`.
QList<QPair<QByteArray, QByteArray>> settingsFor(const QProcessEnvironment &env);

// Sets them in this process; called before the application object is made.
void chooseBeforeStart();

} // namespace SoftwareDrawing
