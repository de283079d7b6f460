#pragma once

#include <QString>

struct AppContext;

// Asks the configuration service for the current program version when the main
// window loads and offers to start the updater for a newer one.
class VersionCheck
{
public:
    enum class Outcome {
        NoUpdate,       // no reply, an unusable one, or no newer version
        Declined,       // the user said No
        UpdaterStarted, // the main window closes so the updater can replace the program
        UpdaterFailed,  // reported to the user; the program goes on
    };

    static Outcome run(AppContext &ctx, const QString &updaterProgram);
};
