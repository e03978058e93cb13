/* What the monitor double records and how tests steer it. Plain C types only: the
   double is built freestanding in the Microsoft ABI, the tests with MinGW. */
#pragma once

/* The class the double serves, and a second one it serves too. */
#define MONITOR_DOUBLE_CLSID_TEXT L"{5B1D6C2E-8F34-4A7B-9E21-3C4D5E6F7A81}"
#define MONITOR_DOUBLE_OTHER_CLSID_TEXT L"{5B1D6C2E-8F34-4A7B-9E21-3C4D5E6F7A82}"
#define MONITOR_DOUBLE_FILE_NAME L"extmonitor_double.dll"

/* Journal entry kinds: the interface slot of the call, or one of the extras. */
enum MonitorCallKind {
    MONITOR_CALL_QUERY_INTERFACE = 0,
    MONITOR_CALL_ADD_REF = 1,
    MONITOR_CALL_RELEASE = 2,
    MONITOR_CALL_RESERVED = 3, /* any of slots 3 to 6 */
    MONITOR_CALL_START = 7,
    MONITOR_CALL_STOP = 8,
    MONITOR_CALL_CLASS_NOTIFY = 9,
    MONITOR_CALL_ENTRY_NOTIFY = 10,
    MONITOR_CALL_EXIT_NOTIFY = 11,
    MONITOR_CALL_CREATE = 100 /* the class factory made a monitor object */
};

/* What an armed method does instead of returning S_OK. */
enum MonitorAction {
    MONITOR_ACT_NORMALLY = 0,
    MONITOR_ACT_FAIL = 1,               /* returns E_FAIL */
    MONITOR_ACT_ACCESS_VIOLATION = 2,   /* writes through a null address */
    MONITOR_ACT_RAISE = 3,              /* raises a Microsoft C++ exception (code 0xE06D7363) */
    MONITOR_ACT_DIVIDE_BY_ZERO = 4,     /* integer division by zero */
    MONITOR_ACT_ILLEGAL_INSTRUCTION = 5 /* executes ud2 */
};

#define MONITOR_TEXT_CHARS 128

struct MonitorCallRecord {
    int kind;                            /* MonitorCallKind */
    int object;                          /* serial number of the monitor object called (1, 2, ...) */
    unsigned long threadId;              /* the calling thread */
    int textCount;                       /* BSTR arguments recorded (0 to 2) */
    int textLength[2];                   /* SysStringLen of each BSTR, -1 for a null BSTR */
    wchar_t text[2][MONITOR_TEXT_CHARS]; /* their characters, cut to fit */
    long result;                         /* what the call returned (the count for AddRef/Release) */
};

/* Exports of the double (C names, C calling convention), for GetProcAddress:
     int  MonitorJournalCount(void);
     int  MonitorJournalRead(int index, struct MonitorCallRecord* out);   1 when there
     void MonitorJournalClear(void);
     void MonitorArm(int kind, int action);   until armed again; kind as in the journal
     int  MonitorLiveObjects(void);           monitor objects not yet released */
