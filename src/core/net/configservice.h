#pragma once

#include "core/net/providersettings.h"

#include <QString>

// The provider's configuration service: the account's branding (action 0) and
// the current program version (action 3), asked by client code.
class ConfigService
{
public:
    enum Action { BrandingAction = 0, VersionAction = 3 };

    struct Reply
    {
        bool delivered = false; // false: no reply at all (refused, timed out, TLS ...)
        QString text;
    };

    explicit ConfigService(const ProviderSettings &settings);

    // POST with the body "0"; the reply text whatever the HTTP status.
    Reply request(int action, const QString &company) const;
    Reply ClientConfigRequest(const QString &company) const { return request(BrandingAction, company); }
    Reply VersionRequest(const QString &company) const { return request(VersionAction, company); }

private:
    ProviderSettings m_settings;
};

// The branding document: the first element of each name, at any depth.
struct Branding
{
    enum class Outcome {
        Ok,
        Unreadable,     // empty, exactly "err", or not well-formed XML
        MissingElement, // well-formed, but one of the five elements is absent
    };

    QString name;           // URL-decoded ClientName
    QString version;
    QString mainImageType;
    QString about;          // URL-decoded About
    QString aboutImageType;

    static Outcome parse(const QString &reply, Branding *out);
};

// Whether a version reply announces a newer program version than `clientVersion`.
// Ignored: exactly "err", empty, containing "html", longer than five characters,
// not dotted whole numbers, or not strictly newer (compared number by number; an
// empty running version is older than any).
bool versionReplyAsksUpdate(const QString &reply, const QString &clientVersion);
