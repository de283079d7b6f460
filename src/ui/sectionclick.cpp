#include "ui/sectionclick.h"

#include "ui/appfilter.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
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
};

} // namespace

void install(QCoreApplication *app)
{
    installAppFilter<SectionClickFilter>(app);
}

} // namespace SectionClick
