#pragma once

#include "sms/recipientpage.h"

class MessageTextBox;
class QLabel;

// What the MMS contacts and groups pages set differently on the SMS pages they
// reuse: the MMS link bar, no placeholder menu, the description's limit and the
// MMS check texts.
RecipientPageOptions mmsRecipientOptions(const QString &name, const QString &caption, int limit);
// The MMS description on a reused page: its label, and the counter from 100.
void useMmsDescription(QLabel *label, MessageTextBox *box, QLabel *counter, int limit);
