#pragma once

#include "core/db/outsidedb.h"

#include "ui_outsideconnectiondialog.h"

#include <QDialog>

#include <functional>
#include <optional>

class Prompt;

// Builds a connection to an outside database: a SQLite file, a PostgreSQL server
// (host or socket folder) or an ODBC data source or driver that unixODBC knows.
// It hands back the description (which never holds the password) and the
// password typed, which the caller keeps in memory only.
class OutsideConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    struct Result
    {
        OutsideConnection connection;
        QString password;
    };
    // What pages call to ask for a connection; nullopt when the user cancelled.
    // Tests put a scripted one in its place.
    using Asker = std::function<std::optional<Result>(QWidget *parent)>;
    static Asker modalAsker(Prompt &prompt);

    explicit OutsideConnectionDialog(Prompt &prompt, QWidget *parent = nullptr);

    // What the fields describe now; nullopt with the reason shown when incomplete.
    std::optional<Result> collect(bool showReason);
    const Ui::OutsideConnectionDialog &form() const { return m_ui; }
    Ui::OutsideConnectionDialog &form() { return m_ui; }

    void accept() override;

private:
    void browse();
    void kindChanged(int index);
    void fillOdbcLists();

    Prompt &m_prompt;
    Ui::OutsideConnectionDialog m_ui;
};
