// The example monitor's class: name it in ExtMonitorCLSID. (CLSID: ComBase.h or the SDK.)
#pragma once

#define EXAMPLE_MONITOR_CLSID_TEXT L"{7D3A5C1E-2B4F-4E8A-9C6D-1F2E3A4B5C6D}"
constexpr CLSID CLSID_ExampleMonitor = {0x7D3A5C1E, 0x2B4F, 0x4E8A, {0x9C, 0x6D, 0x1F, 0x2E, 0x3A, 0x4B, 0x5C, 0x6D}};
