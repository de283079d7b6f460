#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QEvent;
class ISubclass;

// The window subclassing service: lets an object of the program see chosen events
// of a window (a QWidget or QWindow of this thread) in front of, or instead of, the
// window's own handling.
//
// A "message" is a QEvent::Type. On a window's first registration the service puts
// one shared event filter in front of the window; when the last registration goes,
// the filter comes off again. The bookkeeping lives on the window itself (a hidden
// child object), so the service keeps no table and dies with nothing to clean up.
//
// Dispatch of an event with k clients (k read once when the event arrives):
//   - position 1's response ResponseCallOldBefore: the window's own handling runs
//     first and its verdict is discarded;
//   - every client i = 1..k gets WindowProc, in order of registration, whatever the
//     others answered; the last answer is the event's result (its accepted flag);
//   - position k's response ResponseCallOldAfter: the window's own handling runs
//     last and its verdict is the result;
//   - ResponseConsume everywhere: the window never sees the event.
// A position emptied during dispatch (a client detached itself or another) sends the
// event to the window's own handling instead. Events with no client pass unchanged.
namespace MSubclass {

// How the shared filter treats the window's own handling for one client.
enum Response {
    ResponseConsume = 0,       // not called; the event ends with the clients
    ResponseCallOldAfter = 1,  // called after the last client; its verdict is the result
    ResponseCallOldBefore = 2, // called before the first client; its verdict is discarded
};

enum ErrorCode {
    ErrCantSubclass = 13081,   // "Can't subclass window"
    ErrAlreadyHandled = 13082, // "Message already handled by another class"
    ErrInvalidWindow = 13083,  // "Invalid window"
    ErrExternalWindow = 13084, // "Can't modify external window"
};

// What AttachMessage refuses with: number is the code OR 0x80040000 (as the
// callers compare it), source the program's name followed by ".WindowProc".
struct SubclassError
{
    int code = 0;
    qint32 number = 0;
    QString source;
    QString description;
};

// Registers `client` for events of type `message` on `window`.
// Refused, with nothing changed, when `window` is null or neither a QWidget nor a
// QWindow (13083), when it lives in another thread, which no filter of ours can
// reach (13084), or when `client` already has this window and message (13082).
[[nodiscard]] std::optional<SubclassError> AttachMessage(ISubclass *client, QObject *window, int message);

// Removes that registration; does nothing when there is none.
void DetachMessage(ISubclass *client, QObject *window, int message);

// Read-only views of a window's bookkeeping (for diagnostics and tests).
// True while the shared filter is installed on `window`.
bool IsSubclassed(const QObject *window);
// Registrations on `window`, all messages together.
int RegistrationCount(const QObject *window);
// Clients registered for `message`; stays 0 once its last client has gone.
int ClientCount(const QObject *window, int message);
// The client at `position` (1-based, order of registration), or null.
ISubclass *ClientAt(const QObject *window, int message, int position);

} // namespace MSubclass

// A client of the subclassing service. The service holds the client's address
// without owning it; a client is expected to detach before it goes, and one that is
// destroyed with registrations left is detached from them by this destructor, so
// that no event ever reaches a dead client.
class ISubclass
{
public:
    virtual ~ISubclass();

    // Asked anew at every event: how the window's own handling runs for this client.
    virtual MSubclass::Response MsgResponse() const = 0;
    // Lets the client's owner choose the response; the service never calls it.
    virtual void setMsgResponse(MSubclass::Response response) = 0;
    // Handles one event of `window`; returns whether it accepts the event, which
    // becomes the event's result unless the window's own handling runs after it.
    virtual bool WindowProc(QObject *window, QEvent *event) = 0;

private:
    friend class SubclassHook;
    QList<QPointer<QObject>> m_hooks; // bookkeeping objects of the windows this client is on
};
