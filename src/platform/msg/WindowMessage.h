#pragma once
// Window messages on Qt: a message is a QEvent whose type is the message number.
// Posted messages are queued events; a sent message is handled before the sender goes on,
// also when the sender is a worker thread (it then blocks until the window's thread has
// handled it). The UI thread must therefore never block on a worker without pumping.
#include <QEvent>
#include <QObject>

#include "common/messages.h"

namespace vidlark::msg {

class WindowMessage : public QEvent {
public:
    WindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventTypeOf(message)), wParam(wParam), lParam(lParam), message_(message) {}
    unsigned message() const { return message_; }

    // The program's messages keep their numbers as event types. Smaller numbers (system
    // messages such as WM_COMMAND) lie in Qt's own range, so they move into the user range.
    static QEvent::Type EventTypeOf(unsigned message) {
        constexpr unsigned kSystemMessageBase = 0xE000;
        return static_cast<QEvent::Type>(message >= QEvent::User ? message
                                                                 : kSystemMessageBase + message);
    }

    const WPARAM wParam;
    const LPARAM lParam;
    LRESULT result = 0;

private:
    const unsigned message_;
};

// The message carried by an event, or nullptr for any other event.
inline WindowMessage* AsWindowMessage(QEvent* e) {
    return dynamic_cast<WindowMessage*>(e);
}

// Queues the message for `target`; safe from any thread. False when there is no target.
bool PostMessage(QObject* target, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Delivers the message to `target` and returns its result. From another thread than the
// target's, blocks until the target's thread has handled it; 0 when the target is gone.
LRESULT SendMessage(QObject* target, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Dispatches what is pending for this thread, then lets idle work (zero-time timers) run.
// Used exactly where a UI-thread wait for a worker must keep the program responsive. Refused
// (and counted, see ClosingFaults) while an OwnerEnding scope is open on this thread.
void PumpMessages();

// Opened first in the destructor of a window or of an owner of workers. While it is open on a
// thread, nothing there runs the event loop: events would reach windows that are being taken
// apart. A worker wait under it joins without pumping; finding a worker still running there is
// a fault of the owner's closing, which should have stopped and waited for it before.
class OwnerEnding {
public:
    explicit OwnerEnding(const char* owner);
    ~OwnerEnding();
    OwnerEnding(const OwnerEnding&) = delete;
    OwnerEnding& operator=(const OwnerEnding&) = delete;

    // The innermost open scope's owner on this thread, or nullptr.
    static const char* Current();

private:
    const char* previous_;
};

// Notes a fault of an owner's closing (a worker still running, a pump refused) on stderr.
void NoteClosingFault(const char* what, const char* owner);
// How many such faults this process has seen; tests expect none.
int ClosingFaults();

}  // namespace vidlark::msg
