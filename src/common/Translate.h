#pragma once
// The translation function: every message text passes through it right
// before it is shown. The Italian text is the message identifier.

// UTF-8 translation from the "default" catalogue, or msgid itself.
const char* _(const char* msgid);
