/*
 * Lets several clients hook the events of one widget or window, with an ordered client list for
 * each event type. AttachMessage makes a SubclassHook child on the window on first use and adds
 * the client to it. The hook is the window's event filter while it holds any registration, and it
 * hands each registered event to its clients in order, running the window's own handler before or
 * after them as MsgResponse asks. Each ISubclass tracks its hooks, so its destructor withdraws it
 * from all of them.
 */
#include "controls/subclass.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QThread>

// One per subclassed (or once subclassed) window, as its child: the window's
// registration count and, per message, its clients in order of registration.
// It stays on the window after the last registration went (filter removed), which
// keeps the per-message counts at 0 as the callers expect.
class SubclassHook : public QObject
{
public:
    explicit SubclassHook(QObject *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("MSubclass"));
    }
    ~SubclassHook() override
    {
        // The hook unlinks itself from every client, so a client that outlives the window has no
        // hook left to withdraw from.
        for (const QList<ISubclass *> &clients : std::as_const(m_clients)) {
            for (ISubclass *c : clients)
                c->m_hooks.removeAll(this);
        }
    }

    static SubclassHook *of(const QObject *window)
    {
        // Not findChild: without a meta-object of its own, qobject_cast would take
        // any child (a label, a layout) for the hook.
        if (!window)
            return nullptr;
        for (QObject *child : window->children()) {
            if (auto *hook = dynamic_cast<SubclassHook *>(child))
                return hook;
        }
        return nullptr;
    }

    bool installed() const { return m_installed; }
    int total() const { return m_total; }
    int count(int message) const { return m_clients.value(message).size(); }
    // Positions are 1-based: with three clients, 3 gives the last one, while 0 or 4 gives nullptr.
    ISubclass *at(int message, int position) const
    {
        const QList<ISubclass *> clients = m_clients.value(message);
        return position >= 1 && position <= clients.size() ? clients.at(position - 1) : nullptr;
    }
    bool has(ISubclass *client, int message) const { return m_clients.value(message).contains(client); }

    void add(ISubclass *client, int message)
    {
        // The filter is installed on the first registration only; m_total counts registrations
        // across all event types.
        if (m_total == 0) {
            m_window->installEventFilter(this);
            m_installed = true;
        }
        ++m_total;
        m_clients[message].append(client);
        if (!client->m_hooks.contains(this))
            client->m_hooks.append(this);
    }

    void remove(ISubclass *client, int message)
    {
        auto it = m_clients.find(message);
        if (it == m_clients.end() || !it->contains(client))
            return;
        // Removing the last registration takes the filter off the window, but the hook itself
        // stays.
        if (m_total == 1) {
            m_window->removeEventFilter(this);
            m_installed = false;
            m_total = 0;
        } else {
            --m_total;
        }
        it->removeOne(client); // later clients move up one position
        // The client keeps its link to this hook while it is still registered for another event
        // type.
        bool stillHere = false;
        for (const QList<ISubclass *> &clients : std::as_const(m_clients))
            stillHere = stillHere || clients.contains(client);
        if (!stillHere)
            client->m_hooks.removeAll(this);
    }

    void removeEverywhere(ISubclass *client)
    {
        const QList<int> messages = m_clients.keys();
        for (int message : messages) {
            while (has(client, message))
                remove(client, message);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        const int message = event->type();
        const int k = count(message);
        if (k <= 0)
            return false; // the window's own handling, unchanged

        bool result = false;
        bool oldCalled = false;
        bool oldAfter = false;
        // Positions are handled in turn. With ResponseCallOldBefore on the first client, the
        // window's own handler runs before that client. With ResponseCallOldAfter on the last
        // client, Qt's normal delivery runs the handler after the filter returns.
        for (int i = 1; i <= k; ++i) {
            ISubclass *client = at(message, i); // re-read: clients may go while we dispatch
            if (!client) {
                // A position left empty by a client that detached during dispatch falls back to
                // the window's own handler, and its acceptance becomes the result.
                result = callOld(event);
                continue;
            }
            if (i == 1 && client->MsgResponse() == MSubclass::ResponseCallOldBefore && !oldCalled) {
                callOld(event);
                oldCalled = true;
            }
            // result keeps the last value written, so the last client decides acceptance.
            result = client->WindowProc(m_window, event);
            if (i == k && client->MsgResponse() == MSubclass::ResponseCallOldAfter && !oldCalled) {
                oldAfter = true;
                oldCalled = true;
            }
        }
        if (oldAfter) {
            // Let Qt deliver on as usual: the window's own handling comes last and
            // leaves its verdict in the event.
            event->setAccepted(result);
            return false;
        }
        // Returning true stops Qt from delivering the event to the window, so the window's own
        // handler runs only if callOld ran it.
        event->setAccepted(result);
        return true;
    }

private:
    bool callOld(QEvent *event)
    {
        // event() is called directly and not through notify(), so this filter is not entered
        // again.
        m_window->event(event);
        return event->isAccepted();
    }

    QObject *m_window = nullptr;
    bool m_installed = false;
    int m_total = 0;
    QHash<int, QList<ISubclass *>> m_clients;
};

namespace {

MSubclass::SubclassError makeError(MSubclass::ErrorCode code)
{
    MSubclass::SubclassError e;
    e.code = code;
    // The code sits in the low bits over the 0x80040000 base; because the top bit is set, the
    // number is negative.
    e.number = static_cast<qint32>(0x80040000u | static_cast<quint32>(code));
    const QString program = QCoreApplication::instance()
        ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
        : QString();
    e.source = program + QStringLiteral(".WindowProc");
    switch (code) {
    case MSubclass::ErrCantSubclass: e.description = QStringLiteral("Can't subclass window"); break;
    case MSubclass::ErrAlreadyHandled: e.description = QStringLiteral("Message already handled by another class"); break;
    case MSubclass::ErrInvalidWindow: e.description = QStringLiteral("Invalid window"); break;
    case MSubclass::ErrExternalWindow: e.description = QStringLiteral("Can't modify external window"); break;
    }
    return e;
}

} // namespace

namespace MSubclass {

std::optional<SubclassError> AttachMessage(ISubclass *client, QObject *window, int message)
{
    // Only widgets and windows that belong to the calling thread can be hooked.
    if (!window || !(window->isWidgetType() || window->isWindowType()))
        return makeError(ErrInvalidWindow);
    if (window->thread() != QThread::currentThread())
        return makeError(ErrExternalWindow);
    SubclassHook *hook = SubclassHook::of(window);
    // The duplicate is refused before anything is counted, so a refused
    // registration leaves the window exactly as it was.
    if (hook && hook->has(client, message))
        return makeError(ErrAlreadyHandled);
    if (!hook)
        hook = new SubclassHook(window);
    hook->add(client, message);
    return std::nullopt;
}

void DetachMessage(ISubclass *client, QObject *window, int message)
{
    if (SubclassHook *hook = SubclassHook::of(window))
        hook->remove(client, message);
}

bool IsSubclassed(const QObject *window)
{
    const SubclassHook *hook = SubclassHook::of(window);
    // False once the last registration is gone, even though the hook stays on the window.
    return hook && hook->installed();
}

int RegistrationCount(const QObject *window)
{
    const SubclassHook *hook = SubclassHook::of(window);
    return hook ? hook->total() : 0;
}

int ClientCount(const QObject *window, int message)
{
    const SubclassHook *hook = SubclassHook::of(window);
    return hook ? hook->count(message) : 0;
}

ISubclass *ClientAt(const QObject *window, int message, int position)
{
    const SubclassHook *hook = SubclassHook::of(window);
    return hook ? hook->at(message, position) : nullptr;
}

} // namespace MSubclass

ISubclass::~ISubclass()
{
    // The list is copied first because removeEverywhere edits m_hooks through remove() while this
    // loop runs. The static_cast holds because only hooks are ever added, and a deleted hook reads
    // as null.
    const QList<QPointer<QObject>> hooks = m_hooks;
    for (const QPointer<QObject> &h : hooks) {
        if (auto *hook = static_cast<SubclassHook *>(h.data()))
            hook->removeEverywhere(this);
    }
}
