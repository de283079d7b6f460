#pragma once

#include <QString>

// Temporary files a step of the program has made and will put in place or
// remove itself (an export's ".<name>.XXXXXX.part" beside the user's file):
// known here while they stand, so that an end the program gets no say in (the
// X server gone at a log-out, which ends the process from inside the display
// plugin) still removes them. Any thread may add and drop.
namespace PendingFiles {

// Keeps `path` known for its own life.
class Held
{
public:
    explicit Held(QString path);
    ~Held();
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    QString m_path;
};

// Removes every file known now (for the end of the process). How many went.
int removeAll();

} // namespace PendingFiles
