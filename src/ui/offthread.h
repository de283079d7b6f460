#pragma once

#include "core/platform/offthread.h"

#include <functional>

class QWidget;

// Runs `work` on `runner` (core/platform/offthread.h) and returns when it is
// done. Meanwhile the GUI thread turns its event loop with input held back: the
// window repaints and nothing is clicked or typed, and past BusySign::DelayMs
// the wait cursor shows. For work in proportion to the phone book that the
// caller waits for (every number of a long list, a package of a million rows).
// `work` must not touch widgets or the GUI thread's database connections; what
// the event loop runs meanwhile may read the runner's progress or stop it.
void RunOffThread(OffThread::Runner &runner, OffThread::Runner::Work work);
// The same on a runner of its own, for work that neither reports nor stops.
void RunOffThread(const std::function<void()> &work);
