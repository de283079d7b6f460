/*
 * Plain-text SMS editor that limits the message to m_limit counted characters. Line breaks are LF
 * inside the widget but CRLF in text() and fitted(), so each one counts as two. Key presses and
 * pastes are checked against the remaining room before they land. onChanged cuts anything that
 * still gets past, then updates the counter label and emits lengthChanged.
 */
#include "ui/messagetextbox.h"

#include "core/text/smscounter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>

namespace {
// LF inside the editor; the editor's paragraph breaks read back as LF.
QString toEditor(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int countedLength(const QString &editorText)
{
    // Each LF is counted twice to match its CRLF form outside: "ab\ncd" has size 5 and counts 6.
    return int(editorText.size() + editorText.count(QLatin1Char('\n')));
}
} // namespace

MessageTextBox::MessageTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &MessageTextBox::onChanged);
}

void MessageTextBox::setLimit(int limit)
{
    m_limit = limit;
    onChanged();
}

QString MessageTextBox::text() const
{
    QString t = toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

int MessageTextBox::length() const
{
    return countedLength(toPlainText());
}

void MessageTextBox::setText(const QString &text)
{
    setPlainText(toEditor(fitted(text, m_limit)));
    moveCursor(QTextCursor::End);
}

void MessageTextBox::setCounterLabel(QLabel *label)
{
    m_counter = label;
    onChanged();
}

QString MessageTextBox::fitted(const QString &text, int room)
{
    const QString lf = toEditor(text);
    QString out;
    int used = 0;
    for (QChar c : lf) {
        // With room 3, "a\nb" keeps 'a' (1) and the break (2), then stops at 'b', giving "a\r\n".
        const int cost = c == QLatin1Char('\n') ? 2 : 1;
        if (used + cost > room)
            break;
        used += cost;
        out += c;
    }
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

int MessageTextBox::selectedLength() const
{
    QString s = textCursor().selectedText();
    // selectedText marks breaks with the paragraph separator, so it is turned into LF to be
    // counted as two.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return countedLength(s);
}

void MessageTextBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // no line break is typed, whatever the modifiers
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
    // Typing over a selection frees its length first; Ctrl chords and non-printing keys skip the
    // check so editing and shortcuts still work.
    if (printable && length() - selectedLength() + typed.size() > m_limit) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageTextBox::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // Room can be negative when the text is already over the limit; it is clamped to zero so
    // nothing is pasted.
    const int room = m_limit - (length() - selectedLength());
    insertPlainText(toEditor(fitted(source->text(), qMax(0, room))));
}

void MessageTextBox::onChanged()
{
    // setPlainText emits textChanged again, and this flag stops that nested call from trimming a
    // second time.
    if (m_cutting)
        return;
    if (length() > m_limit) { // anything that came past the checks above
        m_cutting = true;
        setPlainText(toEditor(fitted(toPlainText(), m_limit)));
        moveCursor(QTextCursor::End);
        m_cutting = false;
    }
    const int n = length();
    // The counter and the signal both report the length after any trimming.
    if (m_counter)
        m_counter->setText(SmsCount::of(n).caption());
    emit lengthChanged(n);
}
