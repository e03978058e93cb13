/* trelwinfax32.dll: a fax device as a plain byte channel, one channel per calling thread.
 * All six functions use the C calling convention (__cdecl) and undecorated names.
 * Every failure shows only as a false result (0) or a count of 0. */
#ifndef TRELWINFAX32_H
#define TRELWINFAX32_H

/* TRELWINFAX32_VERSION "MAJOR.MINOR.PATCH" and its parts: made by the build (in its include
 * folder) and installed beside this header. A compiler that can tell finds the six functions
 * without it, in the source tree's include folder alone. */
#if defined(__has_include)
#  if __has_include("trelwinfax32_version.h")
#    include "trelwinfax32_version.h"
#  endif
#else
#  include "trelwinfax32_version.h"
#endif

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

typedef unsigned char TrelBool;  /* 1 true, 0 false */
typedef unsigned long TrelCount; /* 32-bit unsigned */

/* Opens a channel to the device named by a UTF-8 port name (closing an open one first).
 * True when the device's stream opened. */
TRELWINFAX32_API TrelBool __cdecl OpenBulk(const char* portName);
/* WriteBulk and ReadBulk: *length is the count in (bytes to send, room in the buffer) and out:
 * - length null: false; nothing is sent or received.
 * - no channel on this thread (no OpenBulk, the port name gave no device or the device no
 *   stream, or CloseBulk came first): false, *length is left as it was.
 * - the device call fails (also every call after OpenBulk returned false for a device that
 *   exists but did not open): false, *length is 0.
 * - success: true, *length holds the bytes moved; a write may send fewer than asked (the
 *   rest did not fit within time-out A), a read gives 0 when nothing came within time-out B. */

/* Sends *length bytes from buffer. */
TRELWINFAX32_API TrelBool __cdecl WriteBulk(const void* buffer, TrelCount* length);
/* Bytes waiting to be read; 0 without a channel. */
TRELWINFAX32_API TrelCount __cdecl BytesAvailable(void);
/* Receives up to *length bytes into buffer. */
TRELWINFAX32_API TrelBool __cdecl ReadBulk(void* buffer, TrelCount* length);
/* Drains pending input; true when input was pending. */
TRELWINFAX32_API TrelBool __cdecl FlushBulk(void);
/* Closes the channel; always true. */
TRELWINFAX32_API TrelBool __cdecl CloseBulk(void);

#ifdef __cplusplus
}
#endif
#endif
