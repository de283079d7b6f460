#pragma once

#include <QList>
#include <QString>
#include <QXmlStreamWriter>

// A message of an inbound list as the service writes it.
struct Listed
{
    QString id; // empty: none
    QString gsmno;
    QString text;
    QString date; // as the service writes it; empty: none
};

// A list as the service writes it.
inline QString listOf(const QList<Listed> &messages)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("messages"));
    for (const Listed &m : messages) {
        w.writeStartElement(QStringLiteral("message"));
        if (!m.id.isEmpty())
            w.writeTextElement(QStringLiteral("id"), m.id);
        w.writeTextElement(QStringLiteral("gsmno"), m.gsmno);
        w.writeTextElement(QStringLiteral("msgbody"), m.text);
        if (!m.date.isEmpty())
            w.writeTextElement(QStringLiteral("date"), m.date);
        w.writeEndElement();
    }
    w.writeEndElement();
    return out;
}
