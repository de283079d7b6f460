#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Every message box, question and file or folder dialog goes through a Prompt,
// so tests script the answers and see exactly what a user would have seen.
class Prompt
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Prompt() = default;

    // A message box; the title "Textoria" is the program's own when a feature names none.
    virtual Answer message(const QString &text, const QString &title = QStringLiteral("Textoria"),
                           Icon icon = Icon::None, Buttons buttons = Buttons::Ok) = 0;
    // File dialogs return the chosen path, or the empty text when cancelled.
    virtual QString openFileName(const QString &title, const QString &folder, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &suggested, const QString &filter) = 0;
    virtual QString existingFolder(const QString &title, const QString &folder) = 0;
    // A one-line input box; the typed text, or the empty text when cancelled.
    // `masked` hides what is typed (passwords); a masked box is never pre-filled.
    virtual QString inputText(const QString &text, const QString &title, const QString &defaultText = QString(),
                              bool masked = false) = 0;
};

// A Prompt that records what was shown and answers from a script.
class ScriptedPrompt : public Prompt
{
public:
    struct Shown {
        QString kind; // "message", "open", "save", "folder", "input", "password"
        QString text;
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
    };

    Answer message(const QString &text, const QString &title, Icon icon, Buttons buttons) override;
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override;
    QString existingFolder(const QString &title, const QString &folder) override;
    // Shown with kind "input" (or "password" when masked); answers from queueText.
    QString inputText(const QString &text, const QString &title, const QString &defaultText, bool masked) override;

    // Answers are taken in order; with none left a box answers Ok (Yes for Yes/No) and a dialog cancels.
    void queueAnswer(Answer a) { m_answers.append(a); }
    void queuePath(const QString &path) { m_paths.append(path); }
    // The next input box's answer; with none left an input box is cancelled (empty text).
    void queueText(const QString &text) { m_texts.append(text); }

    QList<Shown> shown;
    const Shown *last() const { return shown.isEmpty() ? nullptr : &shown.last(); }
    QStringList texts() const;
    void clear() { shown.clear(); m_answers.clear(); m_paths.clear(); m_texts.clear(); }

private:
    QList<Answer> m_answers;
    QStringList m_paths;
    QStringList m_texts;
};
