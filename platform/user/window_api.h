// Inside the window layer only: what the window API knows that the event
// loop and the native side need.
#pragma once

#include "messages.h"

namespace zuvi::user {

// How many window procedures are running on the user-interface thread now
// (sent, dispatched, or called for creation and destruction). Zero means no
// program code and no Qt handler that called into it is on the stack: the
// outermost loop, where deferred deletes are safe.
int procedureDepth();

// The queue calls this for every key message it hands out, so GetKeyState
// answers for the moment of the message being handled, not of the keyboard
// now (a fast typist has released Ctrl by then).
void noteKeyMessage(const MSG &msg);

} // namespace zuvi::user
