#pragma once

#include <QFrame>

class QLabel;

// The sending pages' wait indicator: a framed box over the page with one line
// in large type ("Mesajınız gönderiliyor..."), as the result screen shows while
// its package goes out. It is painted the moment it is made, and stays while it
// lives, so a page waiting for the provider's reply says so.
class SendingNotice : public QFrame
{
    Q_OBJECT
public:
    SendingNotice(QWidget *page, const QString &text);

    QString text() const;

private:
    QLabel *m_text = nullptr;
};
