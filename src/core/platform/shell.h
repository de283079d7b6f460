#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Every start of an outside program, file or web page goes through a Shell.
class Shell
{
public:
    virtual ~Shell() = default;
    // Starts a program of ours (Pellora, the updater) detached; false when it could not start.
    virtual bool startProgram(const QString &program, const QStringList &arguments = {}) = 0;
    // Opens a file with its default application.
    virtual bool openFile(const QString &path) = 0;
    // Opens a web address in the default browser.
    virtual bool openUrl(const QUrl &url) = 0;
};

// A Shell that records every call and starts nothing.
class RecordingShell : public Shell
{
public:
    struct Call {
        QString kind; // "program", "file", "url"
        QString target;
        QStringList arguments;
    };

    bool startProgram(const QString &program, const QStringList &arguments) override;
    bool openFile(const QString &path) override;
    bool openUrl(const QUrl &url) override;

    QList<Call> calls;
    bool result = true; // what every call reports
};
