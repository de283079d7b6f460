#pragma once

#include "core/platform/offthread.h"
#include "core/sheets/workbookwriter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>

// Does something (stops an export, closes a window) on the GUI thread the
// moment an export reaches a chosen step, however many times it reached it
// before: deterministic, whatever the machine's speed. The export's thread
// waits while it is done there, so the step goes on only once it is done.
// Watches every export of the process while it lives.
class StepTrigger
{
public:
    using Step = SpreadsheetExport::Step;

    // `what` runs at the `occurrence`-th time (1-based) `step` begins.
    StepTrigger(Step step, int occurrence, std::function<void()> what)
        : m_step(step), m_occurrence(occurrence), m_what(std::move(what))
    {
        SpreadsheetExport::watchSteps([this](Step s) { reached(s); });
    }
    ~StepTrigger() { SpreadsheetExport::watchSteps({}); }
    StepTrigger(const StepTrigger &) = delete;
    StepTrigger &operator=(const StepTrigger &) = delete;

    bool fired() const { return m_fired; }
    // Every step reached, in order.
    QList<Step> steps() const
    {
        QMutexLocker hold(&m_lock);
        return m_steps;
    }

private:
    void reached(Step s)
    {
        {
            QMutexLocker hold(&m_lock);
            m_steps << s;
            if (s != m_step || ++m_seen != m_occurrence)
                return;
        }
        QObject *gui = QCoreApplication::instance();
        auto fire = [this] {
            m_fired = true;
            m_what();
        };
        // The GUI thread turns its event loop while an export's thread works.
        if (QThread::currentThread() == gui->thread())
            fire();
        else
            QMetaObject::invokeMethod(gui, fire, Qt::BlockingQueuedConnection);
    }

    mutable QMutex m_lock;
    Step m_step;
    int m_occurrence;
    std::function<void()> m_what;
    int m_seen = 0;
    bool m_fired = false;
    QList<Step> m_steps;
};

Q_DECLARE_METATYPE(SpreadsheetExport::Step)

// A Qt Test table of every step of an export of two sheets, up to the last
// that changes the user's file: columns "step" and "occurrence".
inline void addEveryStepRows()
{
    using Step = SpreadsheetExport::Step;
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("occurrence");
    QTest::newRow("rows opened") << Step::OpenRows << 1;
    QTest::newRow("first sheet's rows") << Step::SheetRows << 1;
    QTest::newRow("first sheet saved") << Step::SheetSaved << 1;
    QTest::newRow("second sheet's rows") << Step::SheetRows << 2;
    QTest::newRow("second sheet saved") << Step::SheetSaved << 2;
    QTest::newRow("Sayfa adları oluşturuluyor") << Step::SheetNames << 1;
    QTest::newRow("Sayfa başlık bilgileri ekleniyor") << Step::SheetHeadings << 1;
    QTest::newRow("workbook assembled") << Step::Assembly << 1;
    QTest::newRow("written zip checked") << Step::Check << 1;
    QTest::newRow("just before the rename") << Step::Replace << 1;
}
