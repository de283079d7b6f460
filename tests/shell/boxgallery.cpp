// The program's boxes on demand, for the screen-reader walk: a process built as
// textoria's main (the same start, the same application object, the program's
// own seams with its shared prompt) that shows, one after the other, the box
// each line of its standard input asks for, and writes the answer the user gave.
//
//   message <icon> <buttons> <title> <text>    icon: None Information Warning Critical Question
//                                              buttons: Ok OkCancel YesNo YesNoCancel
//   input <masked 0|1> <title> <text> <default>
//
// Fields are separated by tabs; "\n" in a text stands for a line break. Each
// answer is one line: "answer Ok|Cancel|Yes|No" or "typed <text>" (an empty
// text when cancelled). The window under the boxes is called "Kutular".
#include "shell/programstart.h"
#include "shell/textoriaapp.h"
#include "ui/qtprompt.h"
#include "ui/windowlife.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <utility>
#include <unistd.h>

namespace {

QString unescaped(const QString &field)
{
    return QString(field).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The value a table gives a name, if it gives one.
template<typename Value, std::size_t N>
std::optional<Value> named(const std::pair<const char *, Value> (&table)[N], const QString &name)
{
    for (const auto &[text, value] : table) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

const std::pair<const char *, Prompt::Icon> icons[] = {{"None", Prompt::Icon::None},
                                                       {"Information", Prompt::Icon::Information},
                                                       {"Warning", Prompt::Icon::Warning},
                                                       {"Critical", Prompt::Icon::Critical},
                                                       {"Question", Prompt::Icon::Question}};
const std::pair<const char *, Prompt::Buttons> buttonRows[] = {{"Ok", Prompt::Buttons::Ok},
                                                               {"OkCancel", Prompt::Buttons::OkCancel},
                                                               {"YesNo", Prompt::Buttons::YesNo},
                                                               {"YesNoCancel", Prompt::Buttons::YesNoCancel}};

QString answerName(Prompt::Answer answer)
{
    switch (answer) {
    case Prompt::Answer::Ok: return QStringLiteral("Ok");
    case Prompt::Answer::Cancel: return QStringLiteral("Cancel");
    case Prompt::Answer::Yes: return QStringLiteral("Yes");
    case Prompt::Answer::No: return QStringLiteral("No");
    }
    return {};
}

// One line asked for, one box shown; a line it cannot read is said and skipped.
void show(Prompt &prompt, const QString &line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.value(0) == QLatin1String("message") && f.size() == 5) {
        const auto icon = named(icons, f[1]);
        const auto buttons = named(buttonRows, f[2]);
        if (icon && buttons) {
            say(QStringLiteral("answer ") + answerName(prompt.message(unescaped(f[4]), f[3], *icon, *buttons)));
            return;
        }
    } else if (f.value(0) == QLatin1String("input") && f.size() == 5) {
        say(QStringLiteral("typed ")
            + prompt.inputText(unescaped(f[3]), f[2], unescaped(f[4]), f[1] == QLatin1String("1")));
        return;
    }
    say(QStringLiteral("unread ") + line);
}

} // namespace

int main(int argc, char **argv)
{
    ProgramStart::beforeApplication();
    FramedApplication app(argc, argv);
    ProgramStart::application(app);

    QTemporaryDir folder;
    QtPrompt shared;
    AppContext ctx;
    ctx.prompt = &shared;
    ctx.dataFolder = folder.path();
    TextoriaApp textoria(ctx); // what the program installs for every window, and its prompt's road
    Prompt &prompt = *textoria.context().prompt;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kutular"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Kutular buradan açılır."), &window));
    window.resize(420, 200);
    window.show();

    // Lines are read one at a time, each in a turn of the event loop of its own,
    // so a box's own loop never reads the next line.
    QStringList waiting;
    QByteArray partial;
    bool showing = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    const auto next = [&] {
        if (showing || waiting.isEmpty())
            return;
        showing = true;
        show(prompt, waiting.takeFirst());
        showing = false;
    };
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return;
        }
        partial.append(buffer, int(n));
        int end;
        while ((end = partial.indexOf('\n')) >= 0) {
            waiting.append(QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
        QTimer::singleShot(0, &app, next);
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
