#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

struct ProviderSettings;

// What came back from one request. `delivered` is true when the server answered
// at all, whatever its status: the provider's clients read the body of an error
// page too. Everything else (refused, dropped, timed out, TLS failure, a bad
// address) leaves `delivered` false and says why in `error`. `requestSent` tells
// the two kinds of failure apart: false, the request never left this machine
// (refused, TLS failure, no connection before the deadline); true, it was sent
// and the provider may have acted on it though no answer came back.
struct HttpResult
{
    bool delivered = false;
    bool requestSent = false;
    int status = 0;
    QString reason; // the status line's words after the code, printable and short
    // The server's clock when it answered (its Date header; also of a reply that
    // did not arrive whole), invalid without one.
    QDateTime date;
    QByteArray body;
    // The body as UTF-8 text, when the transport was asked for it
    // (setRepliesAsText), read as the bytes came: no decoding in one go at the end.
    QString text;
    QString error;
    // The server's certificate could not be verified: nothing was sent, and
    // `error` is certificateText() for the host.
    bool certificateRejected = false;
    // The wait was ended before an answer came: by the user (ExchangeStop) or by
    // the program's end. `requestSent` tells whether it may have reached the provider.
    bool stopped = false;

    static constexpr qsizetype MaxReasonLength = 80;

    // What the user reads when the provider's certificate cannot be verified.
    static QString certificateText(const QString &host);
    // The `error` of a request that was ended before its answer came.
    static QString stoppedText();
};

// How much of a reply is read before it counts as a failure: each action gets
// the bound its answer needs. The large one (the default) for delivery and MMS
// reports: the largest a gateway sends (a million status lines, some 30 MB)
// fits. The small one for the short answers read at login and on opening pages
// (account information: a credit line and at most AccountInfoReply's
// MaxOriginators sender names; version; configuration). A server that sends
// more, or without end, is cut off there and the request counts as failed.
struct HttpReplyLimits
{
    static constexpr qint64 LargeBody = 64LL * 1024 * 1024;
    static constexpr qint64 SmallBody = 256LL * 1024;

    qsizetype maxHead = 64 * 1024; // status line and header lines (each head)
    qint64 maxBody = LargeBody;    // the body after chunk decoding

    static HttpReplyLimits shortAnswers()
    {
        HttpReplyLimits l;
        l.maxBody = SmallBody;
        return l;
    }
};

// Synchronous POST for the provider's clients.
//
// Each call uses a fresh network manager, so no connection, cookie or cache is
// carried from one request to the next. The call waits in a local event loop
// that leaves out user input, so the window cannot start a second request
// meanwhile, but timers and sockets keep running. Under an ExchangeStop's Use
// the loop takes input too (the wait's own guard holds the window), so its
// "Vazgeç" can end the request at once. A loop left from outside (the
// program's end) ends the request the same way. Certificates are always
// verified; extra CAs can be trusted for tests. Plain http is used only when the
// address itself says so, and only to a loopback address.
class HttpTransport
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpTransport() = default;
    explicit HttpTransport(const ProviderSettings &settings);

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    void setReplyLimits(const HttpReplyLimits &limits) { m_limits = limits; }
    // Replies are also given as text (HttpResult::text), decoded while they are read.
    void setRepliesAsText(bool on) { m_asText = on; }

    HttpResult post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                    const Headers &headers = {}) const;

private:
    int m_timeoutMs = 30000;
    QList<QSslCertificate> m_extraCa;
    HttpReplyLimits m_limits;
    bool m_asText = false;
};
