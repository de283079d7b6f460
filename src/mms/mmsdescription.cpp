/*
 * Limits a description box and ties a countdown-from-100 label to its length.
 */
#include "mms/mmsdescription.h"

#include "ui/messagetextbox.h"

#include <QLabel>

void setUpMmsDescription(MessageTextBox *box, int limit, QLabel *counter)
{
    box->setLimit(limit);
    const auto show = [counter](int length) { counter->setText(QStringLiteral("100 / %1").arg(100 - length)); };
    QObject::connect(box, &MessageTextBox::lengthChanged, counter, show);
    // Fills the label before any edit.
    show(box->length());
}
