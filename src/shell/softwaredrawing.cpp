#include "shell/softwaredrawing.h"

#include <QStringList>

namespace SoftwareDrawing {

QList<QPair<QByteArray, QByteArray>> settingsFor(const QProcessEnvironment &env)
{
    if (env.contains(QStringLiteral("QT_QUICK_BACKEND")) || env.contains(QStringLiteral("QT_XCB_GL_INTEGRATION")))
        return {};
    QList<QPair<QByteArray, QByteArray>> settings{{"QT_QUICK_BACKEND", "software"}, {"QT_XCB_GL_INTEGRATION", "none"}};
    // The browser draws its pages in software too, and does not fall back on
    // its own software GL (which would bring the driver's cost back).
    const QString given = env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    QStringList flags = given.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString flag : {QStringLiteral("--disable-gpu"), QStringLiteral("--disable-software-rasterizer")}) {
        if (!flags.contains(flag))
            flags << flag;
    }
    settings.append({"QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit()});
    return settings;
}

void chooseBeforeStart()
{
    for (const auto &[name, value] : settingsFor(QProcessEnvironment::systemEnvironment()))
        qputenv(name.constData(), value);
}

} // namespace SoftwareDrawing
