#pragma once

// What the MMS page tests share: the page rig with the MMS pages.
#include "controls/tavxpbutton.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmspages.h"
#include "support/pagerig.h"

#include <QCursor>
#include <QTest>
#include <QWindow>

struct MmsRig : PageRig {
    explicit MmsRig(const QString &user = QStringLiteral("demo"), const QString &password = QStringLiteral("demo123"))
        : PageRig(user, password)
    {
        registerMmsPages(registry);
        addStandIns({QStringLiteral("frmBrowser")});
        showHost();
    }

    // Requests of one MMS operation ("getUserInfo", "SendMMS", ...) in the simulator's log.
    QList<ProviderSimulator::LogEntry> mmsCalls(const QString &operation) const
    {
        QList<ProviderSimulator::LogEntry> out;
        for (const auto &e : sim.log()) {
            if (e.service == u"mms" && e.parsed.value(QStringLiteral("operation")).toString() == operation)
                out << e;
        }
        return out;
    }

    // A result screen filled as a recipient page does it.
    frmMMSFinal *fill(const QStringList &numbers, const QString &description = QStringLiteral("Açıklama"),
                      const frmMMSFinal::FillKind &kind = frmMMSFinal::Contacts)
    {
        frmMMSFinal *s = frmMMSFinal::attachNew(ctx);
        if (!s)
            return nullptr;
        s->beginFill(kind, int(numbers.size()));
        for (const QString &n : numbers)
            s->addNumber(n);
        s->endFill(description);
        return s;
    }

    static void press(QWidget *page, const char *button)
    {
        emit page->findChild<TavXpButton *>(QLatin1String(button))->Click();
    }
    // A click through the window system, as a user's arrives.
    static void clickThroughWindow(QWidget *w)
    {
        QCursor::setPos(w->mapToGlobal(w->rect().center()));
        QWindow *win = w->window()->windowHandle();
        QTest::mouseClick(win, Qt::LeftButton, {}, win->mapFromGlobal(w->mapToGlobal(w->rect().center())));
    }
};
