#include "shell/browserversion.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

int GetIEMajorVersion()
{
    return QString::fromLatin1(qWebEngineChromiumVersion()).section(QLatin1Char('.'), 0, 0).toInt();
}

QString GetIEVersionText()
{
    return QStringLiteral("Chromium ") + QString::fromLatin1(qWebEngineChromiumVersion());
}
