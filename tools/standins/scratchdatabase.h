#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A fresh data folder with a new data.mdb, used as the process's data folder
// (TEXTORIA_HOME) and database for as long as it lives: what tests, benchmarks
// and the screenshot tools run against instead of a user's data.
class ScratchDatabase
{
public:
    ScratchDatabase();
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    bool isValid() const { return m_ok; }
    QString folder() const { return m_dir.path(); }
    QString path() const;
    // The process-wide connection, open.
    QSqlDatabase db() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_ok = false;
};
