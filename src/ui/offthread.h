#pragma once

#include <functional>

// Runs `work` on a thread of its own and returns when it is done. Meanwhile the
// GUI thread turns its event loop with input held back: the window repaints and
// nothing is clicked or typed, and past BusySign::DelayMs the wait cursor shows.
// For work in proportion to the phone book that the caller waits for (every
// number of a long list). `work` must not touch widgets or the GUI thread's
// database connections.
void RunOffThread(const std::function<void()> &work);
