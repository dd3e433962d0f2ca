#pragma once
// Steering of the scripted fake communication library (libqr5_fake_nci.so):
// a board that answers at once, records every call and can be told to fail.

#include <cstdint>

extern "C" {
// Back to a healthy board: every call succeeds, password "1234", device code
// 20, no stall, empty call log.
void fakeNciReset();
// Named switches: "create", "valid", "wait" (0 = the call fails),
// "answer" (0 = no request is answered), "devicecode" (status byte 0),
// "stall" (ms each request waits before failing; 0 = off), "waitstall" (the
// same for nciWaitToConnect). A delete cuts both short, as the real library does.
void fakeNciSet(const char* name, int value);
// Requests with this command get no response (true) or normal ones (false).
void fakeNciSilence(char command, int silent);
// Requests with this command wait, unanswered, until released (or the
// connection is deleted); then they are answered as usual.
void fakeNciHold(char command, int held);
// Held requests waiting right now.
int fakeNciHeldWaiting();
void fakeNciSetPassword(const char* password);
// Calls recorded so far (requests beyond the first 200000 calls are not kept).
int fakeNciCallCount();
// Call `index` as text ("create:3", "wait:60000", "req:T", ...) into `buffer`.
void fakeNciCall(int index, char* buffer, int size);
// Requests and connection waits running right now.
int fakeNciRequestsInFlight();
}
