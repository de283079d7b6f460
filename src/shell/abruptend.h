#pragma once

#include <functional>

class TextoriaApp;

// An end of the process that leaves the program no way back to its event
// loop: the X server gone (a log-out, a remote session dropped) makes Qt's
// display plugin end the process with exit(1) from inside its event handling.
// While armed, such an exit first runs `closing` on the thread that exits (what
// a signal's close does that cannot wait for the event loop: work stopped,
// temporary files removed, held package ids kept in their file, the lock let go), so the
// next start finds a clean end, not one that looks like a crash.
//
// One per process, armed from its making to its end: the program's own road
// out (returning from main) disarms it first. Made after whatever `closing`
// uses, so that those outlive it; `closing` touches nothing made lazily
// afterwards (the end runs it among the process's exit handlers).
class AbruptEnd
{
public:
    explicit AbruptEnd(std::function<void()> closing);
    ~AbruptEnd();
    AbruptEnd(const AbruptEnd &) = delete;
    AbruptEnd &operator=(const AbruptEnd &) = delete;

    // Textoria's: said on stderr, every job stopped (waited for a bounded
    // while) so nothing writes its temporary file any more, those files
    // removed (PendingFiles), the held package ids kept in their file (no
    // box, nothing into data.mdb: the next start writes them), and the lock
    // let go by `releaseLock`.
    static std::function<void()> textoriaClosing(TextoriaApp &app, std::function<void()> releaseLock);
};
