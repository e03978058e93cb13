/* trelwinfax32.dll: a fax device as a plain byte channel, one channel per calling thread.
 * All six functions use the C calling convention (__cdecl) and undecorated names.
 * Every failure shows only as a false result (0) or a count of 0. */
#ifndef TRELWINFAX32_H
#define TRELWINFAX32_H

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TRELWINFAX32_API
#  ifdef TRELWINFAX32_EXPORTS
#    define TRELWINFAX32_API __declspec(dllexport)
#  else
#    define TRELWINFAX32_API __declspec(dllimport)
#  endif
#endif

typedef unsigned char TrelBool;   /* 1 true, 0 false */
typedef unsigned long TrelCount;  /* 32-bit unsigned */

/* Opens a channel to the device named by a UTF-8 port name (closing an open one first).
 * True when the device's stream opened. */
TRELWINFAX32_API TrelBool __cdecl OpenBulk(const char* portName);
/* Sends *length bytes; on return *length holds the bytes sent (0 on failure). */
TRELWINFAX32_API TrelBool __cdecl WriteBulk(const void* buffer, TrelCount* length);
/* Bytes waiting to be read; 0 without a channel. */
TRELWINFAX32_API TrelCount __cdecl BytesAvailable(void);
/* Receives up to *length bytes; on return *length holds the bytes received. */
TRELWINFAX32_API TrelBool __cdecl ReadBulk(void* buffer, TrelCount* length);
/* Drains pending input; true when input was pending. */
TRELWINFAX32_API TrelBool __cdecl FlushBulk(void);
/* Closes the channel; always true. */
TRELWINFAX32_API TrelBool __cdecl CloseBulk(void);

#ifdef __cplusplus
}
#endif
#endif
