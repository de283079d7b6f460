// editorpicture PICTURE: opens the contact editor on a fresh data folder,
// chooses PICTURE with "Resmi Değiştir" as a user does, and prints one line:
// "shown WxH" (the size of what the picture box shows) or the box's message,
// then, after tabs, how far the resident memory rose above what it was before
// the choice (KiB, from the peak) and the milliseconds the choice took.
#include "controls/tavxpbutton.h"
#include "phonebook/frmteldefkisi.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "support/procstatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 64;
    ScratchDatabase db;
    if (!db.isValid())
        return 65;
    StandInContext stand;
    stand.ctx.dataFolder = db.folder();
    frmTelDefKisi editor(stand.ctx, 0);
    editor.show();
    QCoreApplication::processEvents();
    const qint64 before = ProcStatusKiB("VmRSS");
    stand.prompt.queuePath(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    clock.start();
    emit editor.findChild<TavXpButton *>(QStringLiteral("TavXpButton3"))->Click();
    QCoreApplication::processEvents();
    const qint64 ms = clock.elapsed();
    const qint64 rise = ProcStatusKiB("VmHWM") - before;
    QString outcome;
    for (const ScriptedPrompt::Shown &box : std::as_const(stand.prompt.shown)) {
        if (box.kind == u"message")
            outcome = box.text;
    }
    if (outcome.isEmpty()) {
        const QPixmap shown = editor.findChild<QLabel *>(QStringLiteral("Image2"))->pixmap();
        outcome = QStringLiteral("shown %1x%2").arg(shown.width()).arg(shown.height());
    }
    std::printf("%s\t%lld\t%lld\n", qPrintable(outcome), rise, ms);
    return 0;
}
