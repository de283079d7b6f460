#include "ui/qtprompt.h"

#include "ui/qtcontrolnames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <memory>

QWidget *QtPrompt::owner() const
{
    // Every box is heard by a screen reader as it is seen, whoever set up the
    // application: its text, then the button that has the keys.
    QtControlNames::install(QCoreApplication::instance());
    // A modal dialog blocks every window below it: a box parented to one of
    // those would open behind the dialog's modality and never be painted.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow()) {
        // Not the wait box or a menu: they close on their own while the box is up.
        if (!(active->windowFlags() & Qt::WindowStaysOnTopHint) && active->windowType() != Qt::Popup
            && active->windowType() != Qt::ToolTip)
            return active;
    }
    return m_parent;
}

namespace {
// A box whose owner goes away while it is open (a page unloaded by a timer) goes
// with it; the caller's pointer is then empty instead of dangling.
template<typename Box>
struct OwnedBox {
    explicit OwnedBox(QWidget *parent) : box(new Box(parent)) {}
    ~OwnedBox() { delete box.data(); }
    Box *operator->() const { return box.data(); }
    QPointer<Box> box;
};
} // namespace

Prompt::Answer QtPrompt::message(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    OwnedBox<QMessageBox> owned(owner());
    QMessageBox &box = *owned.box;
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Turkish captions for the standard buttons.
    if (auto *b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("Tamam"));
    if (auto *b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("İptal"));
    if (auto *b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("Evet"));
    if (auto *b = box.button(QMessageBox::No)) b->setText(QStringLiteral("Hayır"));
    const int answer = box.exec();
    if (!owned.box)
        return buttons == Buttons::Ok ? Answer::Ok : (buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
    switch (answer) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return Answer::Ok;
    }
}

namespace {
// The window manager may hand the focus back to the file dialog's owner while the
// dialog is still modal: Qt then refuses that activation, and no other comes, so
// the owner stays inactive and every key the user types goes nowhere.
QString backToOwner(const QPointer<QWidget> &owner, const QString &chosen)
{
    QWidget *window = owner ? owner->window() : nullptr;
    const QWidget *active = QApplication::activeWindow();
    if (window && window->isVisible() && (!active || !active->isVisible()))
        QApplication::setActiveWindow(window);
    return chosen;
}
} // namespace

QString QtPrompt::openFileName(const QString &title, const QString &folder, const QString &filter)
{
    const QPointer<QWidget> parent = owner();
    return backToOwner(parent, QFileDialog::getOpenFileName(parent, title, folder, filter));
}

QString QtPrompt::saveFileName(const QString &title, const QString &suggested, const QString &filter)
{
    const QPointer<QWidget> parent = owner();
    return backToOwner(parent, QFileDialog::getSaveFileName(parent, title, suggested, filter));
}

QString QtPrompt::existingFolder(const QString &title, const QString &folder)
{
    const QPointer<QWidget> parent = owner();
    return backToOwner(parent, QFileDialog::getExistingDirectory(parent, title, folder));
}

QString QtPrompt::inputText(const QString &text, const QString &title, const QString &defaultText, bool masked)
{
    OwnedBox<QInputDialog> owned(owner());
    QInputDialog &box = *owned.box;
    box.setInputMode(QInputDialog::TextInput);
    // The label names the field (its buddy), so an ampersand of the text would
    // be taken for the field's shortcut and neither shown nor heard: doubled, it
    // is shown and heard as written.
    box.setLabelText(QString(text).replace(u'&', QStringLiteral("&&")));
    box.setWindowTitle(title);
    box.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    box.setTextValue(masked ? QString() : defaultText);
    box.setOkButtonText(QStringLiteral("Tamam"));
    box.setCancelButtonText(QStringLiteral("İptal"));
    if (box.exec() != QDialog::Accepted || !owned.box)
        return {};
    return box.textValue();
}
