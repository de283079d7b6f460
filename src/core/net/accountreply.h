#pragma once

#include <QString>
#include <QStringList>

// The gateway's account-information reply: a credit line, then one line per
// originator. Only pieces that end with a line feed count; a rest after the last
// line feed is ignored. An account has a handful of sender names; a reply with
// more than MaxOriginators is refused whole (not valid), never half-read.
struct AccountInfoReply
{
    static constexpr int MaxOriginators = 300;

    bool valid = false;     // a credit line: digits ended by a line feed
    qint64 credit = 0;
    QString creditText;     // the first line as received
    QStringList originators;

    static AccountInfoReply parse(const QString &reply);

    // The wait box's step while the account information is asked for.
    static QString stepText() { return QStringLiteral("Hesap bilgileri alınıyor..."); }
    // What a page says after the user stopped that step.
    static QString notTakenText() { return QStringLiteral("Kredi ve gönderen bilgileri alınmadı."); }
};

// Whether a reply to the account-information request is usable, i.e. starts with
// a credit line. Failures: the client's "-1", the empty text, an HTML page (in
// any case), a bare code such as "01" .. "05", and anything else without a
// numeric first line.
bool isUsableAccountReply(const QString &reply);

// What a login check makes of the account-information reply. Only a credit line
// accepts a login: "-1", an empty reply, a web page in any letter case and any
// other text without one mean that the gateway was not really reached.
enum class AccountCheck {
    NoConnection,
    ProxyBlocked, // "04", "05": something between the program and the gateway
    WrongLogin,   // "01", "03"
    Accepted,
};
AccountCheck judgeAccountReply(const QString &reply);
