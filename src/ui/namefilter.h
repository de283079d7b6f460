#pragma once

#include "core/db/contactfilter.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class ContactListModel;
class QCheckBox;
class QLineEdit;

// The live filter of a contact list by first name and surname, as the phone
// book and the agenda's number picker run it: every change of a name box ticks
// its check box when the box holds text and unticks it when it is empty, then
// the list is filtered anew with a prefix match on each ticked name (Turkish
// case folding, typed "%", "_" and "'" taken literally). Ticking a box by hand
// alone does not filter.
class NameFilter : public QObject
{
    Q_OBJECT
public:
    NameFilter(QLineEdit *firstName, QCheckBox *firstNameTick, QLineEdit *surname, QCheckBox *surnameTick,
               ContactListModel *list, QObject *parent = nullptr);

    // The conditions for the boxes: none when neither is ticked (every contact);
    // nullopt when a ticked box is empty, which leaves the list's filter as it is.
    static std::optional<QList<ContactCondition>> conditions(bool firstNameTicked, const QString &firstName,
                                                             bool surnameTicked, const QString &surname);

signals:
    // The list was read again; `filtered` is false when it shows every contact.
    void applied(bool filtered);
    // Reading the list failed; it keeps what it showed.
    void failed(const QString &error);

private:
    void boxChanged(QLineEdit *box, QCheckBox *tick);

    QPointer<QLineEdit> m_firstName;
    QPointer<QCheckBox> m_firstNameTick;
    QPointer<QLineEdit> m_surname;
    QPointer<QCheckBox> m_surnameTick;
    QPointer<ContactListModel> m_list;
};
