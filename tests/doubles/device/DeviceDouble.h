/* Control interface of the scriptable device-I/O double (a stand-in trelwin32.dll built
 * by clang in the Microsoft ABI). Test programs find these functions with GetProcAddress.
 * Plain C types only: the double and the tests are built by different compilers. */
#ifndef DEVICE_DOUBLE_H
#define DEVICE_DOUBLE_H

#ifdef __cplusplus
extern "C" {
#endif

enum DeviceOp {
    DEVICE_CREATE_ADDRESS = 1, /* CreateAddressFromPortName */
    DEVICE_CREATE_STREAM,      /* arg0 selector */
    DEVICE_OPEN,
    DEVICE_WRITE, /* arg0 length, bufferPointer */
    DEVICE_READ,  /* arg0 capacity, bufferPointer */
    DEVICE_QUERY_AVAILABLE,
    DEVICE_SET_TIMEOUT_A, /* arg0 value */
    DEVICE_GET_TIMEOUT_B,
    DEVICE_SET_TIMEOUT_B, /* arg0 value */
    DEVICE_SET_TIMEOUT_C, /* arg0 value */
    DEVICE_DISPOSE,
    DEVICE_OTHER /* any operation this library never calls; arg0 names it */
};

enum DeviceObjectKind { DEVICE_KIND_ADDRESS = 1, DEVICE_KIND_STREAM = 2 };

/* One call the double received, in the order received. */
typedef struct DeviceCall {
    unsigned int op;         /* DeviceOp */
    unsigned int objectId;   /* object called (0 for CreateAddressFromPortName) */
    unsigned int objectKind; /* DeviceObjectKind of that object */
    unsigned int thisValid;  /* 1: `this` was a live (not disposed) object of its kind */
    unsigned int threadId;
    unsigned int arg0;
    unsigned int bufferPointer;  /* Write/Read: the buffer passed */
    int result;                  /* HRESULT or count returned */
    unsigned int createdId;      /* object made by this call, 0 none */
    unsigned int createdPointer; /* its Address* or Stream*, as handed out */
    unsigned int thisPointer;    /* the object's Address* or Stream* as handed out */
} DeviceCall;

typedef void(__cdecl* DeviceResetFn)(void);
/* Queues the result of the next call of op (for DEVICE_CREATE_STREAM: with this selector).
 * DEVICE_CREATE_ADDRESS: non-zero makes the next address null. DEVICE_GET_TIMEOUT_B: the
 * value the next GetTimeoutB reports instead of the one last set. Unqueued calls succeed. */
typedef void(__cdecl* DeviceQueueResultFn)(unsigned int op, unsigned int selector, int result);
/* Bytes waiting on the device; Read delivers from them, QueryAvailable reports them. */
typedef void(__cdecl* DeviceSetPendingBytesFn)(unsigned int count);
/* Non-zero: every Read fills the whole buffer. */
typedef void(__cdecl* DeviceSetAlwaysDataFn)(unsigned int on);
/* Non-zero: QueryAvailable leaves this last-error value behind. */
typedef void(__cdecl* DeviceSetQueryLastErrorFn)(unsigned int code);
typedef unsigned int(__cdecl* DeviceCallCountFn)(void);
typedef unsigned int(__cdecl* DeviceGetCallFn)(unsigned int index, DeviceCall* call);
/* The port name an address was made with, as UTF-16; returns its length in characters
 * (the copy is cut to capacity-1 and zero-terminated), 0xFFFFFFFF for an unknown id. */
typedef unsigned int(__cdecl* DevicePortNameFn)(unsigned int addressId, wchar_t* buffer, unsigned int capacity);
/* Objects of a kind made and not yet disposed since the last reset. */
typedef int(__cdecl* DeviceLiveObjectsFn)(unsigned int kind);

#define DEVICE_READ_FILL 0x5A /* the byte value Read delivers */

#ifdef __cplusplus
}
#endif
#endif
