#pragma once
// The program's forms: each created once at start-up and kept for the whole
// run. Null until created (tests create the ones they need).

class TStartFrm;
class TMainFrm;
class TGetStringListFrm;
class TLogonFrm;
class TInputPasswordFrm;
class TReqSuInfoFrm;

extern TStartFrm* StartFrm;
extern TMainFrm* MainFrm;
extern TGetStringListFrm* GetStringListFrm;
extern TLogonFrm* LogonFrm;
extern TInputPasswordFrm* InputPasswordFrm;
extern TReqSuInfoFrm* ReqSuInfoFrm;
