/*
 * Defines the shared form pointers, each null until its form is created.
 */
#include "shell/Forms.h"

TStartFrm* StartFrm = nullptr;
TMainFrm* MainFrm = nullptr;
TGetStringListFrm* GetStringListFrm = nullptr;
TLogonFrm* LogonFrm = nullptr;
TInputPasswordFrm* InputPasswordFrm = nullptr;
TReqSuInfoFrm* ReqSuInfoFrm = nullptr;
