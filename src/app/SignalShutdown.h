#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as closing its windows does:
// open dialogs and the console close, the board link is closed and the
// settings are saved.

// Call once the forms exist; the handlers live for the rest of the run.
void InstallSignalShutdown();
