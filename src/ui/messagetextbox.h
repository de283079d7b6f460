#pragma once

#include <QPlainTextEdit>
#include <QPointer>

class QLabel;

// The message box of every page that takes a message text: multi-line, Enter
// swallowed (with Ctrl or Shift too), at most `limit` characters however the text
// comes in (typed, pasted, put in by the placeholder menu or by the program).
//
// A line break counts as the two characters CR LF it is sent as, and text()
// hands it on as CR LF, so the counter, the limit and the sent text agree; the
// editor itself keeps one break character. Pasted breaks stay.
class MessageTextBox : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(int limit READ limit WRITE setLimit)
public:
    explicit MessageTextBox(QWidget *parent = nullptr);

    int limit() const { return m_limit; }
    void setLimit(int limit);

    // The text with CR LF breaks, and its length as counted.
    QString text() const;
    int length() const;
    // Sets the text (CR LF, LF or CR breaks), cut at the limit.
    void setText(const QString &text);

    // A label that shows the SMS counter ("1 SMS / 160") after every change.
    void setCounterLabel(QLabel *label);

    // `text` with its breaks as CR LF, cut so that it counts at most `room`.
    static QString fitted(const QString &text, int room);

signals:
    void lengthChanged(int length);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void onChanged();
    int selectedLength() const;

    int m_limit = 612;
    QPointer<QLabel> m_counter;
    bool m_cutting = false;
};
