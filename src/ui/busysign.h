#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QSqlDatabase;
struct sqlite3;

// The wait cursor over the program while work goes on past a moment: work
// that ends within DelayMs shows nothing, longer work is seen to be going on.
// The work runs off the GUI thread (a list's rest), so the cursor is painted.
class BusySign : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 300;

    explicit BusySign(QObject *parent = nullptr);
    ~BusySign() override;

    void setBusy(bool busy);
    // The cursor is showing.
    bool shown() const { return m_shown; }

private:
    void show();
    void hide();

    QTimer m_delay;
    bool m_shown = false;
};

// The same sign over statements that run on the GUI thread itself (a long
// list's count and first rows): for the life of the object, SQLite's progress
// handler on `db` looks at the clock every few thousand steps and puts up the
// wait cursor once a statement has run past BusySign::DelayMs. The window
// system draws the cursor, so it shows while the thread is still busy; it goes
// with the object. A connection has one progress handler: this one is taken
// for the scope and removed after.
class StatementSign
{
public:
    // `shown`, when given, is called as the cursor goes up.
    explicit StatementSign(const QSqlDatabase &db, std::function<void()> shown = {});
    ~StatementSign();
    StatementSign(const StatementSign &) = delete;
    StatementSign &operator=(const StatementSign &) = delete;

private:
    static int tick(void *self);

    sqlite3 *m_handle = nullptr;
    QElapsedTimer m_clock;
    std::function<void()> m_onShown;
    bool m_shown = false;
};
