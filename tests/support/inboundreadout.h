#pragma once

#include "provider-sim/providersimulator.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// Someone else reads the unread messages of the simulator's account "gelen" out
// (a month ago, or another PC): a "REC UNREAD" of its own.
inline bool readOutInbound(const ProviderSimulator &sim)
{
    QNetworkAccessManager net;
    QNetworkRequest request(sim.baseUrl().resolved(QUrl(QStringLiteral("/xmlapi.aspx"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    QNetworkReply *reply = net.post(request, QByteArrayLiteral("<GathrixMain><UserName>gelen</UserName><PassWord>"
                                                               "gelen123</PassWord><Action>0</Action><List>REC "
                                                               "UNREAD</List></GathrixMain>"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError;
}
