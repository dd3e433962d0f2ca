#pragma once
// The form registry: every form of the program, created once at start-up in
// order and kept for the whole run, and the one place where the forms of
// different folders are wired to each other.

#include "connection/InputPasswordWin.h"
#include "connection/ReqInfoWin.h"
#include "console/MainWin.h"
#include "events/UpLoadEventWin.h"
#include "events/VisEventiWin.h"
#include "scope/DebugWin.h"
#include "scope/ScopeWin.h"
#include "shell/AboutWin.h"
#include "shell/IdentificazioneUtenteWin.h"
#include "shell/Opzioni.h"
#include "shell/OpzioniSerialeWin.h"
#include "shell/StartWin.h"
#include "transfer/DownloadWin.h"
#include "transfer/FirmwareUploadWin.h"
#include "widgets/GetStringListWin.h"

void CreateForms();
// The console's two software updates: the transfer forms' commands. Tests
// shorten the firmware restart's wait.
void WireTransferForms(TConsoleServices& services, const TFirmwareRestart& restart = {});
void DestroyForms();
