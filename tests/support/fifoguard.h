#pragma once

// A named pipe for tests of the paths a user chooses: nothing ever writes to
// it, so a reader that opens it the blocking way waits for ever. The guard
// frees such a reader after a generous minute by opening the pipe's writing
// end and closing it (the reader then sees the end of the file), and records
// that it had to: fired() is the test's verdict that something blocked.
#include <QDir>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoGuard
{
public:
    explicit FifoGuard(const QString &path, std::chrono::seconds patience = std::chrono::seconds(60))
        : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_watch = std::thread([this, patience] {
            std::unique_lock lock(m_mutex);
            if (m_cv.wait_for(lock, patience, [this] { return m_done; }))
                return;
            m_fired = true;
            // Frees a reader that waits in open(); one that waits in read()
            // sees the end of the file once the writer closes again.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~FifoGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_watch.joinable())
            m_watch.join();
        if (m_made)
            ::unlink(m_path.constData());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool made() const { return m_made; }
    // Whether a reader blocked on the pipe until the guard freed it.
    bool fired() const { return m_fired; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_fired{false};
    bool m_done = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_watch;
};

// The two kinds of chosen path that name no file, made at `path`: a guarded
// named pipe (returned) or, with `pipe` false, a folder (nullptr). *made says
// whether it could be made.
inline std::unique_ptr<FifoGuard> makePipeOrFolder(const QString &path, bool pipe, bool *made)
{
    if (!pipe) {
        *made = QDir().mkpath(path);
        return nullptr;
    }
    auto guard = std::make_unique<FifoGuard>(path);
    *made = guard->made();
    return guard;
}
