#include "ui/sectionclick.h"

#include "ui/appfilter.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace SectionClick {

namespace {

class SectionClickFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            tabLeaves(watched, static_cast<QKeyEvent *>(event));
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *line = qobject_cast<QLineEdit *>(watched);
        if (!line || mouse->button() != Qt::LeftButton || line->hasSelectedText())
            return false;
        auto *field = qobject_cast<QDateTimeEdit *>(line->parentWidget());
        if (!field || !field->isEnabled() || field->isReadOnly())
            return false;
        // The field follows the cursor only when it moves: moved away and back, the
        // part under the click becomes current, then selected as Tab selects it.
        const int at = line->cursorPositionAt(mouse->position().toPoint());
        line->setCursorPosition(at == 0 ? int(line->text().size()) : 0);
        line->setCursorPosition(at);
        const QDateTimeEdit::Section section = field->currentSection();
        if (section != QDateTimeEdit::NoSection)
            field->setSelectedSection(section);
        return false;
    }

private:
    // Tab leaves a date or time field at once, as it leaves every other box: a
    // Tab that walked its day, month and year stayed on one control that a screen
    // reader could only announce again. The arrow keys move between the parts.
    static void tabLeaves(QObject *watched, const QKeyEvent *key)
    {
        auto *field = qobject_cast<QDateTimeEdit *>(watched);
        if (!field || field->sectionCount() < 2 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return;
        const bool back = key->key() == Qt::Key_Backtab
                          || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (key->key() != Qt::Key_Tab && !back)
            return;
        // From its first or last part the field hands a Tab on to the next control.
        field->setCurrentSectionIndex(back ? 0 : field->sectionCount() - 1);
    }
};

} // namespace

void install(QCoreApplication *app)
{
    installAppFilter<SectionClickFilter>(app);
}

} // namespace SectionClick
