#include "shell/browserversion.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

int GetIEMajorVersion()
{
    return QString::fromLatin1(qWebEngineChromiumVersion()).section(QLatin1Char('.'), 0, 0).toInt();
}

QString GetIEVersionText()
{
    // The engine's name and its major, minor and build numbers ("Chromium 102.0.5005").
    const QString version = QString::fromLatin1(qWebEngineChromiumVersion());
    return QStringLiteral("Chromium ") + version.section(QLatin1Char('.'), 0, 2);
}
