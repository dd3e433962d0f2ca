/*
 * libNevoCoInt13.so - communication library of QR5-Corvex Service.
 *
 * Carries 242-byte request and response records between the program and one
 * controller board over a serial line, a modem, TCP/IP, or a bridge over TCP
 * or UDP. One current connection, no handles. Every entry point returns one
 * byte, non-zero = true, unless noted; none of them throws, none of them
 * blocks longer than the time-outs described here, and a null pointer is
 * answered with false.
 *
 * Typical use (what the program does):
 *   nciSetProtocol(1);
 *   nciCreateNewConnection(params523);      // checks the record, opens nothing
 *   nciIsValid();                           // true while a connection exists
 *   nciWaitToConnect(60000);                // opens the port / connects / dials
 *   nciSetTxTimeout(10000);                 // optional: bound of one request
 *   nciConnectedRequest(request, response); // as often as needed
 *   nciDeleteConnection();
 *
 * Message record (242 bytes): 0 command, 1..231 payload, 232 flags, 236 status,
 * 237 length (0..231). Only the command and `length` payload bytes are sent.
 * The flags and status bytes of a request are not sent and never changed.
 *
 * Connection record (523 bytes, little-endian):
 *   0 int32 COM port number, 4 int32 baud rate, 8 int32 data bits (5..8),
 *   12 int32 reserved (0), 16 uint8 modem: 1 = dial, 0 = wait for the call,
 *   18 char[99] phone number, 117 uint8 ignored, 118 char[100] modem
 *   initialisation string (sent after "AT"), 218 char[101] host,
 *   418 int32 TCP/UDP port, 522 uint8 transport:
 *   1 serial line, 2 modem, 3 TCP/IP, 4 bridge over TCP, 5 bridge over UDP.
 *   Serial ports are COMn numbers resolved through the port map
 *   (see PortMap.h; $QR5_PORTMAP overrides the map file for tests).
 *
 * Time-outs: a request may take at most the transmit time-out (default
 * 1500 ms; 3000 ms for a modem; more on serial lines slower than 19200 baud).
 * Within it the request is sent up to 4 times with the same sequence number,
 * each attempt waiting a quarter of the budget for its reply. A link that
 * broke is re-opened inside a later request's budget and the last accepted
 * login is replayed first; a modem re-dial may take up to 30 s more.
 *
 * The whole protocol is described in docs/link-protocol.md.
 */
#ifndef NEVOCOINT13_H
#define NEVOCOINT13_H

#include <stdint.h>

#if defined(__GNUC__)
#define NCI_API __attribute__((visibility("default")))
#else
#define NCI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*nciNotifyHandler)(void);

/* Selects the link protocol. Only 1 (the framed protocol) exists; anything
 * else is refused. */
NCI_API uint8_t nciSetProtocol(int32_t protocol);

/* Takes a copy of the 523-byte connection record and makes it the current
 * connection, closing any previous one (a running request or wait on another
 * thread is abandoned). Nothing is opened yet. False for an unusable record
 * (see nciLastErrorText). */
NCI_API uint8_t nciCreateNewConnection(const void* params);

/* True while a connection created by nciCreateNewConnection exists. */
NCI_API uint8_t nciIsValid(void);

/* Opens the connection (serial port, TCP connect, modem dialogue) within
 * timeoutMs. Failures that may pass (refused connection, adapter not
 * plugged in) are retried until the time-out; hopeless ones (unknown port,
 * permission denied, port held by another program, modem BUSY) end at once.
 * True when connected (also when already connected). */
NCI_API uint8_t nciWaitToConnect(int32_t timeoutMs);

/* Sets the bound of one request in ms (1..600000). Reset to the transport's
 * default by nciCreateNewConnection. */
NCI_API uint8_t nciSetTxTimeout(int32_t timeoutMs);
NCI_API int32_t nciGetTxTimeout(void);

/* Sends the 242-byte request record and waits for the board's reply. On
 * success the 242-byte response record is zeroed and filled with command,
 * length and payload, and true is returned; on any failure false is
 * returned and the response is left untouched. The request is never
 * changed; request and response may be the same record. Safe to call from
 * several threads: calls are served one at a time, and a call that cannot
 * start within its own time-out fails. */
NCI_API uint8_t nciConnectedRequest(void* request, void* response);

/* Same as nciConnectedRequest. */
NCI_API uint8_t nciRequest(void* request, void* response);

/* Sends the request once without waiting for a reply (any reply is dropped
 * later as stale). True when the frame was handed to the transport. */
NCI_API uint8_t nciDatagramRequest(void* request);

/* Closes and forgets the current connection; a modem is returned to command
 * mode ("+++" with guard times) and hung up ("ATH"). A running request on
 * another thread is abandoned. True when there was a connection. */
NCI_API uint8_t nciDeleteConnection(void);

/* True while a request, a wait or a resume is being served. */
NCI_API uint8_t nciIsBusy(void);

/* True while the transport is open (TCP connected, port open, modem online). */
NCI_API uint8_t nciIsConnected(void);

/* Releases the transport but keeps the connection and its login; requests
 * fail until nciResumeConnection. */
NCI_API uint8_t nciSuspendConnection(void);

/* Re-opens a suspended (or broken) connection within the transmit time-out
 * (a modem may need up to 30 s more to dial) and replays the last accepted
 * login. */
NCI_API uint8_t nciResumeConnection(void);

/* Notifications. The "Rx" handler means a request got its reply, the
 * "Error" handler means a request failed. Handlers set with nciSetNotifyRx /
 * nciSetNotifyError are only called from nciCheckSynchronize, on the thread
 * that calls it; the "Unsync" handlers are called at once on the thread that
 * made the request, after the response was written. NULL removes a handler.
 * Handlers must not call back into the library's request functions. */
NCI_API uint8_t nciSetNotifyRx(nciNotifyHandler handler);
NCI_API uint8_t nciSetNotifyError(nciNotifyHandler handler);
NCI_API uint8_t nciSetUnsyncNotifyRx(nciNotifyHandler handler);
NCI_API uint8_t nciSetUnsyncNotifyError(nciNotifyHandler handler);
NCI_API nciNotifyHandler nciGetNotifyRx(void);
NCI_API nciNotifyHandler nciGetNotifyError(void);

/* Runs the pending synchronised notifications (at most one Rx and one Error
 * call, however many events happened since the last check). True when a
 * handler was called. */
NCI_API uint8_t nciCheckSynchronize(void);

/* Trace file: every frame sent and received (hex), retries, stale replies,
 * discarded bytes, connections opened and closed, errors. Appends to path;
 * NULL or "" stops tracing. $QR5_NCI_LOG, when set, starts a trace at load. */
NCI_API uint8_t nciSetLog(const char* path);
/* Writes one line of the caller's text into the trace (false when no trace). */
NCI_API uint8_t nciLog(const char* text);

/* Extra helper: the explanation of the last failure, written so that a
 * technician can act on it, e.g. "COM3 (/dev/ttyUSB0): permission denied -
 * add your user to the 'dialout' group and log in again". "" when nothing
 * failed since the connection was created. The text stays valid on the
 * calling thread until its next call. */
NCI_API const char* nciLastErrorText(void);

/* Extra helper: how many times nciWaitToConnect has tried to open the
 * transport so far (it may be running on another thread); with
 * nciLastErrorText it tells a waiting user what is going on. */
NCI_API int32_t nciConnectAttempts(void);
/* Extra helper: the reason of the last failure as a code (nci/NciReasons.h;
 * 0 when nothing failed, 1 when only the text says why), so that a program
 * can say it in its user's language; the English text stays for traces. */
NCI_API int32_t nciLastErrorCode(void);
/* The code's arguments in the order NciReasons.h lists them (port, host,
 * milliseconds, an errno value...); "" past the last. Valid on the calling
 * thread until its next call. */
NCI_API const char* nciLastErrorArgument(int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* NEVOCOINT13_H */
