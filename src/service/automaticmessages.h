#pragma once

#include "core/text/placeholderexpansion.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class JobContext;

// OtoMesaj: once a day, at the first tick from 10:00 on, the birthday, wedding
// anniversary and custom-date greetings, one gateway request per pass (and per
// custom-date greeting). The day and its ddmm key are taken when the run begins.
//
// Each contact gets a text made from its own row. Before a request leaves, every
// contact in it is recorded as being greeted in that pass today, in one transaction
// with the request's log row (without package id) and its trace (kind and numbers,
// SendTrace::ServiceTable), so no restart, kill or lost answer sends a greeting
// twice and a request cut off by a kill is said at the next start. A stop request
// ends the run before its next request, without the day record. A refused request (SendOutcome) frees
// them again for the next tick, is said once a day for each kind of refusal, and
// ends the run without a day record (the passes given stay given). A request of
// unknown outcome counts as given, with a log row without package id and a notice. An empty template sends nothing and is said
// once a day. The day is recorded when every pass is through.
class AutomaticMessages
{
public:
    static inline const QString SendType = QStringLiteral("Otomatik Mesaj");
    static inline const QString LogText = QStringLiteral("Doğum Günü - Evlilik Yıldönümü - Özel Tanımlı Alanlar");
    static inline const QString RetiredPlaceholder = QStringLiteral("[##Ad Soyad##]");
    static inline const QString RetiredText = QStringLiteral(
        "Otomatik mesaj ayarları Textoria 3.2 sürümünde değişmiştir. Lütfen Otomatik mesaj ayarlarınızı kontrol ediniz");

    AutomaticMessages(const JobContext &context, QSqlDatabase db);
    void run();

private:
    enum class PassEnd { Given, NotTaken, Failed };

    // One pass: contacts whose `column` holds a date (read by value) with today's day
    // and month get `templ`; values of it that are no date (`field`, as users know
    // it) are counted and said once a day.
    PassEnd pass(const QString &passKey, const QString &column, const QString &templ, const QString &label,
                 const QString &field);
    std::optional<bool> retiredPlaceholderFound();
    bool recordFailed(const QString &error);
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
    QDate m_day;
    QString m_dayKey;
    std::optional<Placeholders::ContactFieldSchema> m_schema;
};
