#pragma once

#include "core/net/httptransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

class QAbstractSocket;
class QEventLoop;

// Reads one HTTP/1.1 response from the bytes of a connection, as they arrive.
//
// Knows the three ways a body ends (Content-Length, chunked, end of the
// connection), skips interim answers ("100 Continue") and refuses what is not
// HTTP. The head and the body are bounded (HttpReplyLimits), so a server that
// sends without end cannot make the program hold more than the bounds.
class HttpReplyParser
{
public:
    using Limits = HttpReplyLimits;
    enum class State { Reading, Done, Failed };

    explicit HttpReplyParser(Limits limits = {});

    // Also reads the body as UTF-8 text (text()), a piece at a time as its bytes
    // arrive, so a reply of tens of megabytes is not decoded in one go at its end.
    void setDecodesText(bool on) { m_decodesText = on; }

    // More bytes of the connection.
    State feed(QByteArrayView bytes);
    // The connection ended: a body that runs to the end is complete now, anything
    // else still open is an incomplete reply.
    State close();

    State state() const { return m_state; }
    int status() const { return m_status; }
    // The status line's words after the code ("Payload Too Large"), as sent.
    const QString &reason() const { return m_reason; }
    // The server's clock when it answered (its Date header), invalid without one.
    const QDateTime &date() const { return m_date; }
    const QByteArray &body() const { return m_body; }
    // The body as text when setDecodesText(): what QString::fromUtf8(body()) gives
    // once the reply is done; before that, the text of the bytes so far.
    const QString &text() const { return m_text; }
    const QString &error() const { return m_error; }

private:
    enum class Phase { Head, Length, Chunked, ToClose };

    void run();
    bool readHead();
    bool parseHead(QByteArrayView head);
    void readChunks();
    void decodeText();
    static QDateTime httpDate(QByteArrayView value);
    void succeed();
    void fail(const QString &why);

    Limits m_limits;
    State m_state = State::Reading;
    Phase m_phase = Phase::Head;
    QByteArray m_buffer; // received, not yet taken into the body
    qsizetype m_scanFrom = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    int m_status = 0;
    QString m_reason;
    QDateTime m_date;
    QByteArray m_body;
    QString m_error;
    bool m_decodesText = false;
    QString m_text;
    qsizetype m_textFrom = 0; // body bytes taken into m_text
};

// One HTTP/1.1 exchange over a socket of its own: the request is written once
// and never sent again (QNetworkAccessManager re-sends a POST whose connection
// closes before the reply, which would hand the gateway a package twice). The
// deadline is checked at every read as well as by the caller's timer, so a
// server that keeps sending cannot hold the exchange past it.
class HttpExchange
{
public:
    // `head` is the request line and headers with their blank line; `body`
    // follows it. The body goes out a block at a time as the connection takes
    // it (over TLS: as the encrypted bytes drain), read where it lies: a body
    // of a hundred megabytes is not copied into the request or the socket's
    // buffer, over https as over http.
    HttpExchange(const QUrl &url, QByteArray head, QByteArray body, const QList<QSslCertificate> &extraCa,
                 QDeadlineTimer deadline, HttpReplyParser::Limits limits = {});
    // The reply's body is also read as UTF-8 text as it arrives (HttpResult::text).
    void setDecodesText(bool on) { m_parser.setDecodesText(on); }
    ~HttpExchange();

    // Runs the exchange in `loop`, which is quit once the outcome is known.
    void start(QEventLoop &loop);
    // Ends the exchange as timed out (the caller's timer fired).
    void timeOut();
    // Ends the exchange before its answer (HttpResult::stopped): the socket is
    // closed at once and the loop quit; whether the request had left is kept.
    void stop();
    bool finished() const { return m_finished; }
    const HttpResult &result() const { return m_result; }

private:
    // The most of the reply one read takes from the connection.
    static constexpr qint64 ReadPiece = 256 * 1024;

    void send();
    void feed();
    // Bytes handed to the socket that have not gone to the connection yet.
    qint64 waitingToGo() const;
    void read();
    void closed();
    void conclude();
    void fail(const QString &why);
    void finish();

    QUrl m_url;
    QByteArray m_head;
    QByteArray m_body;
    qint64 m_bodyWritten = 0; // bytes of the body handed to the socket
    QDeadlineTimer m_deadline;
    HttpReplyParser m_parser;
    std::unique_ptr<QAbstractSocket> m_socket;
    QEventLoop *m_loop = nullptr;
    bool m_finished = false;
    bool m_sent = false; // the request was handed to the connection
    HttpResult m_result;
};
