#pragma once
// Events from the back end to the page ("auth-progress", "launch:progress",
// "launch:error", "launch:exit"): the event's name and its payload as compact
// JSON text.
// The window delivers them to the page and reports a delivery it could not
// make (e.g. "the window is closed"); tests record them.

#include "model/event_sink.h"
