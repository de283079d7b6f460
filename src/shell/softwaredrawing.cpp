#include "shell/softwaredrawing.h"

#include <QStringList>

namespace SoftwareDrawing {

QList<QPair<QByteArray, QByteArray>> settingsFor(const QProcessEnvironment &env)
{
    for (const char *chosen : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QT_XCB_GL_INTEGRATION"}) {
        if (env.contains(QLatin1String(chosen)))
            return {};
    }
    const QString given = env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    QStringList flags = given.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A browser flag that picks its own GPU or GL path is the user's choice of a
    // driver too (it needs Qt's GL underneath): nothing is chosen for them then.
    static const QStringList driverWords{QStringLiteral("gpu"), QStringLiteral("use-gl"), QStringLiteral("use-angle"),
                                         QStringLiteral("vulkan"), QStringLiteral("webgl")};
    const QStringList ours{QStringLiteral("--disable-gpu"), QStringLiteral("--disable-software-rasterizer")};
    for (const QString &flag : std::as_const(flags)) {
        if (ours.contains(flag))
            continue;
        for (const QString &word : driverWords) {
            if (flag.contains(word, Qt::CaseInsensitive))
                return {};
        }
    }
    QList<QPair<QByteArray, QByteArray>> settings{{"QT_QUICK_BACKEND", "software"}, {"QT_XCB_GL_INTEGRATION", "none"}};
    // The browser draws its pages in software too, and does not fall back on
    // its own software GL (which would bring the driver's cost back).
    for (const QString &flag : ours) {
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
