#pragma once

#include "provider-sim/providersimulator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// XML helpers the simulated services share.
namespace SimXml {

// One child of a request's root: a text value, or for <Messages> its messages.
struct Field
{
    QString name;
    QString text;
    QList<ProviderSimulator::SentMessage> messages;
};

// Reads <Root><A>..</A><B>..</B>...</Root> strictly. The root's name, or empty
// (with *error) when the document is not of that form.
QString readFlatDocument(const QByteArray &body, QList<Field> *fields, QString *error);

// The body with the value of every password element and attribute (any case,
// any spelling of the tags the XML allows) replaced by ***. A body that is not
// well-formed XML but mentions a password is replaced whole.
QString maskPasswords(const QString &body);

// The query as received, with the value of any password parameter masked.
QString maskQueryPassword(const QUrl &url);

} // namespace SimXml
