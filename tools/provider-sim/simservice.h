#pragma once

#include "provider-sim/providersimulator.h"

#include <QByteArray>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// One service of the simulated provider (gateway, configuration, inbound, ...).
//
// A service is one file: a class derived from SimService and a SimServiceRegistration
// in that file. Every simulator made afterwards holds one object of each registered
// service; the simulator routes the requests for a service's paths to it, logs them,
// applies the failure switches named after it, and offers it the control requests
// under /_sim/ that no one else took.
struct SimRequest
{
    QUrl url;
    QString path;
    QHttpServerRequest::Method method = QHttpServerRequest::Method::Unknown;
    QByteArray body;
    QByteArray contentType;
    QByteArray soapAction;

    bool isPost() const { return method == QHttpServerRequest::Method::Post; }
};

class SimService
{
public:
    using Reply = ProviderSimulator::Reply;
    using LogEntry = ProviderSimulator::LogEntry;

    explicit SimService(ProviderSimulator &sim) : m_sim(sim) {}
    virtual ~SimService() = default;

    // The name in the log and in failure switches.
    virtual QString name() const = 0;
    // The request paths it answers.
    virtual QStringList paths() const = 0;
    // Requests of any other method are refused as bad requests unless this says otherwise.
    virtual bool postOnly() const { return true; }
    // The reply to one request; sets entry.parsed, passwordOk, warnings as it reads.
    virtual Reply handle(const SimRequest &request, LogEntry &entry) = 0;
    // The gateway or configuration action of the request just handled (for switches), -1 if none.
    virtual int action(const LogEntry &entry) const { return entry.parsed.value(QStringLiteral("action")).toInt(-1); }

    // Failure switches of this service's own, beside the simulator's; applySwitch
    // rewrites the reply of the request just handled for one of them.
    virtual QStringList switchKinds() const { return {}; }
    // Whether a switch of this kind changes how the reply is written, not what it
    // is: the next switch that matches the request applies too (as after a delay).
    virtual bool combines(const QString &kind) const
    {
        Q_UNUSED(kind)
        return false;
    }
    virtual void applySwitch(const ProviderSimulator::Switch &s, Reply &reply)
    {
        Q_UNUSED(s)
        Q_UNUSED(reply)
    }

    // No state at all; then the fixtures (reset) or nothing (the program without --demo).
    virtual void clearState() {}
    virtual void loadFixtures() {}
    // What the clients changed (credit, counters, messages) for the simulator's
    // state file, as small parts by name; empty when the service keeps nothing of
    // the kind. Passwords stay out of it: the accounts themselves are the fixtures'.
    // Asked after every request and compared with what the file holds, so a part
    // here must stay small: what grows with the clients' data (a package of a
    // million numbers) is a record instead.
    virtual QJsonObject savedState() const { return {}; }
    // Records: parts of the state too big to look at after every request, each
    // written when the service says it changed (recordChanged). Every record held
    // now, and one by its key (null: there is none).
    virtual QStringList recordKeys() const { return {}; }
    virtual QJsonValue savedRecord(const QString &key) const
    {
        Q_UNUSED(key)
        return {};
    }
    // Takes back what savedState and the records gave (each under its own key in
    // `state`), over the accounts already held: an account the simulator does not
    // hold gets nothing (it would have no password), and what the file keeps for
    // it is written back unchanged.
    virtual void restoreState(const QJsonObject &state) { Q_UNUSED(state) }
    // The records changed since the last call; *all set when every record may have
    // changed (cleared, fixtures loaded), the keys then being of no account.
    QSet<QString> takeChangedRecords(bool *all)
    {
        *all = m_allRecordsChanged;
        m_allRecordsChanged = false;
        return std::exchange(m_changedRecords, {});
    }
    // A control request under /_sim/ that belongs to this service, or nothing.
    virtual std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in)
    {
        Q_UNUSED(path)
        Q_UNUSED(method)
        Q_UNUSED(in)
        return std::nullopt;
    }

protected:
    ProviderSimulator &sim() const { return m_sim; }

    // A record was made, changed or removed; every record may have.
    void recordChanged(const QString &key) { m_changedRecords.insert(key); }
    void allRecordsChanged() { m_allRecordsChanged = true; }

    // A moment in the state file, to the millisecond and in local time as the clock gives it.
    static QString stateTime(const QDateTime &t) { return t.toString(Qt::ISODateWithMs); }
    static QDateTime stateTime(const QJsonValue &v) { return QDateTime::fromString(v.toString(), Qt::ISODateWithMs); }
    // A map by number or user name (status overrides, credit) in the state file and back.
    template <class Map> static QJsonObject stateMap(const Map &map)
    {
        QJsonObject o;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            o.insert(it.key(), QJsonValue(it.value()));
        return o;
    }
    template <class Map> static Map stateMap(const QJsonValue &saved)
    {
        Map map;
        const QJsonObject o = saved.toObject();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            map.insert(it.key(), it.value().toVariant().template value<typename Map::mapped_type>());
        return map;
    }

    // A control request "POST /_sim/account" for an account of `kind` ("gateway", "mms", ...).
    static bool isAccountControl(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in,
                                 QStringView kind)
    {
        return path == u"/_sim/account" && method == QHttpServerRequest::Method::Post
               && in.value(QStringLiteral("kind")).toString() == kind;
    }
    // The field `key` of a control request into `field` when the request names it;
    // a field it does not name keeps its value. A text also takes a number, as its digits.
    static void takeField(const QJsonObject &in, const QString &key, QString &field)
    {
        if (in.contains(key))
            field = in.value(key).toVariant().toString();
    }
    static void takeField(const QJsonObject &in, const QString &key, qint64 &field)
    {
        if (in.contains(key))
            field = in.value(key).toInteger();
    }
    static void takeField(const QJsonObject &in, const QString &key, QStringList &field)
    {
        if (in.contains(key))
            field = in.value(key).toVariant().toStringList();
    }
    static void takeField(const QJsonObject &in, const QString &key, bool &field)
    {
        if (in.contains(key))
            field = in.value(key).toBool();
    }

private:
    ProviderSimulator &m_sim;
    QSet<QString> m_changedRecords;
    bool m_allRecordsChanged = false;
};

using SimServiceFactory = std::unique_ptr<SimService> (*)(ProviderSimulator &);

// Registers a service; one static object of this kind in the service's file.
struct SimServiceRegistration
{
    SimServiceRegistration(const char *name, SimServiceFactory make);
};

// Every registered service, by name.
QList<SimServiceFactory> registeredSimServices();
