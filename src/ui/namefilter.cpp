/*
 * Ties two name boxes and their ticks to a contact list model: each text change sets that box's
 * tick from whether it holds text, builds prefix conditions on the "Ad" and "Soyad" columns from
 * the ticked boxes, and passes them to the model, reporting the outcome through applied or failed.
 */
#include "ui/namefilter.h"

#include "ui/contactlistmodel.h"

#include <QCheckBox>
#include <QLineEdit>

NameFilter::NameFilter(QLineEdit *firstName, QCheckBox *firstNameTick, QLineEdit *surname, QCheckBox *surnameTick,
                       ContactListModel *list, QObject *parent)
    : QObject(parent), m_firstName(firstName), m_firstNameTick(firstNameTick), m_surname(surname),
      m_surnameTick(surnameTick), m_list(list)
{
    // The lambdas use the QPointer members rather than the constructor arguments, so a box
    // destroyed later shows up as null in boxChanged's check.
    connect(firstName, &QLineEdit::textChanged, this, [this] { boxChanged(m_firstName, m_firstNameTick); });
    connect(surname, &QLineEdit::textChanged, this, [this] { boxChanged(m_surname, m_surnameTick); });
}

std::optional<QList<ContactCondition>> NameFilter::conditions(bool firstNameTicked, const QString &firstName,
                                                              bool surnameTicked, const QString &surname)
{
    QList<ContactCondition> out;
    if (firstNameTicked) {
        if (firstName.isEmpty())
            return std::nullopt;
        out.append({QStringLiteral("Ad"), ContactCondition::Op::Prefix, firstName});
    }
    if (surnameTicked) {
        if (surname.isEmpty())
            return std::nullopt;
        out.append({QStringLiteral("Soyad"), ContactCondition::Op::Prefix, surname});
    }
    return out;
}

void NameFilter::boxChanged(QLineEdit *box, QCheckBox *tick)
{
    if (!box || !tick || !m_list || !m_firstName || !m_surname || !m_firstNameTick || !m_surnameTick)
        return;
    // The tick is set before the conditions are built, so a box just emptied drops out: clearing
    // the first name while "Ka" sits ticked in the surname sends one surname condition.
    tick->setChecked(!box->text().isEmpty());
    const auto wanted = conditions(m_firstNameTick->isChecked(), m_firstName->text(), m_surnameTick->isChecked(),
                                   m_surname->text());
    if (!wanted)
        return;
    QString error;
    if (!m_list->setConditions(*wanted, &error)) {
        emit failed(error);
        return;
    }
    emit applied(!wanted->isEmpty());
}
