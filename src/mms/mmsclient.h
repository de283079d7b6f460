#pragma once

#include "core/net/httptransport.h"
#include "core/net/providersettings.h"
#include "core/net/sendoutcome.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// What one call of the MMS web service ended in, with the data of a "00" reply.
struct MmsOutcome
{
    enum class Kind {
        Failed,         // no reply, no result element, no Status, or lists that do not pair up
        Unreadable,     // a reply, result text or inner document that is not XML; an empty Status
        Status,         // `status` holds the service's code
        NoExtension,    // SendMMS only: the file name has no extension; nothing sent
        FileUnreadable, // SendMMS only: the file could not be read or is empty; nothing sent
        FileTooLarge,   // SendMMS only: the file is over MmsClient::MaxFileBytes; nothing sent
    };
    // For Failed: whether the request went out at all. NeverLeft (refused, TLS,
    // bad address) is safe to try again; NoReply (time-out, dropped connection)
    // may have reached the service.
    enum class Delivery { NeverLeft, NoReply, Answered };

    struct Packet
    {
        QString id;      // PacketID
        QString date;    // MDate, as the service wrote it
        QString subject; // Subject
    };
    struct NumberStatus
    {
        QString gsmNo;  // GSMNo
        QString status; // the per-number code ("1": not sent)
    };

    Kind kind = Kind::Failed;
    Delivery delivery = Delivery::NeverLeft;
    QString status; // Kind::Status: the code, exactly as sent
    int httpStatus = 0;  // the reply's HTTP status; 0 without a reply
    QString httpReason;  // its words

    // Filled only for the status "00".
    QString credit;              // getUserInfo: the first Credit
    QStringList originators;     // getUserInfo: every Originator
    QList<Packet> packets;       // getReport
    QList<NumberStatus> numbers; // getReportDetails

    bool isStatus(QStringView code) const { return kind == Kind::Status && status == code; }
    // What became of a SendMMS request: taken ("00"), refused (never left, or one
    // of the service's refusals) or unknown (anything else once it may have arrived).
    SendOutcome sendOutcome() const;
};

// One recipient of an MMS: the number and the send list's mark ("OK" goes out,
// "PASS" is skipped).
struct MmsRecipient
{
    QString gsmNo;
    QString durum;
};

// The login the MMS service takes: the three stored values, sent apart (no
// hyphen joins the user name and the client code as on the SMS gateway).
struct MmsLogin
{
    QString userName;
    QString companyCode;
    QString password;
};

// Client of the provider's MMS web service (SOAP 1.1): four synchronous calls,
// each ending in an MmsOutcome. The request is written by QXmlStreamWriter, so
// every value goes out escaped exactly once; the reply's result element carries
// a second XML document as text, which is read in a second pass.
class MmsClient
{
public:
    enum class Operation { GetUserInfo, SendMMS, GetReport, GetReportDetails };

    // What stands for the HTTP POST (the transport, or a fake in tests).
    using Poster = std::function<HttpResult(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                                            const HttpTransport::Headers &headers)>;

    // Files over this size are not sent: the service refuses anything over 300 KB.
    static constexpr qint64 MaxFileBytes = 300 * 1024;

    explicit MmsClient(const ProviderSettings &settings, MmsLogin login);
    MmsClient(const ProviderSettings &settings, MmsLogin login, Poster poster);

    MmsOutcome getUserInfo() const;
    // Sends the file at `filePath` to the recipients marked "OK". The file is
    // checked first: no extension, unreadable or empty, or too large ends the
    // call without a request.
    MmsOutcome SendMMS(const QString &originator, const QString &subject, const QList<MmsRecipient> &recipients,
                       const QString &filePath, const QDateTime &sendAt) const;
    MmsOutcome getReport(const QDate &start, const QDate &end) const;
    MmsOutcome getReportDetails(const QString &packetId) const;

    // The service's namespace: its address cut after "/mms/".
    static QString serviceNamespace(const QUrl &endpoint);
    static QString operationName(Operation op);
    // The whole SOAP envelope for one call; `params` in the operation's order.
    static QByteArray envelope(Operation op, const QString &ns, const QList<QPair<QString, QString>> &params);
    // "mms" and the file name's extension with its dot, case kept; empty when the
    // file name (not the folder) has no dot.
    static QString mmsFileName(const QString &filePath);
    // The number list as the service reads it, before escaping: the "OK" rows in order.
    static QString gsmNumbersDocument(const QList<MmsRecipient> &recipients);
    // Reads a reply body of `op` into its outcome (the delivery is Answered).
    static MmsOutcome readReply(Operation op, const QByteArray &body);

private:
    MmsOutcome call(Operation op, const QList<QPair<QString, QString>> &extra) const;

    QUrl m_endpoint;
    MmsLogin m_login;
    Poster m_poster;
};
