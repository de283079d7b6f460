#pragma once

class MessageTextBox;
class QLabel;

// The MMS description box of the recipient pages: at most `limit` characters,
// Enter swallowed, and a counter that counts down from 100 whatever the limit
// ("100 / 40"; below zero past 100 characters).
void setUpMmsDescription(MessageTextBox *box, int limit, QLabel *counter);
