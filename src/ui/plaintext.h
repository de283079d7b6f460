#pragma once

#include <QString>

class QCoreApplication;

// Text from data (contacts, custom fields, groups, inbound texts, sheet and file
// names, replies) is shown as the characters it holds, never as markup.
namespace PlainText {

// From now on every label of the program shows its text as plain text (our own
// texts hold no markup either), and every tool tip, a widget's own or an item
// view's, shows its characters as they are.
void install(QCoreApplication *app);

// A tool tip that shows `text` literally: Qt takes any tool tip that looks like
// markup as rich text, so the text goes escaped inside a paragraph of ours.
QString toolTip(const QString &text);

// The text for a check box, radio button, push button, menu action or tab:
// those read "&" as the mark of a keyboard shortcut, so a caption from data
// ("Ar&Ge Notu", "Kar && Zarar") has each "&" doubled to show as written.
QString noShortcut(const QString &text);

} // namespace PlainText
