#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shipped programs start on Windows 7 SP1: what their import tables
# name is there. A program that imports a function its system lacks is
# not started at all ("The procedure entry point ... could not be located").
#   windows7_imports_test.sh OBJDUMP PROGRAM.exe...
# Windows 7 SP1's whole list of exports is not at hand, so the check is in
# two parts: every DLL imported is one of Windows 7 SP1's own (an API set
# such as api-ms-win-core-synch-l1-2-0.dll came with Windows 8), and no
# function imported from them is one of those below, which Microsoft's
# documentation gives Windows 8 or later as the oldest system for. The list
# is of the functions of these DLLs that a C++ program, its runtime or its
# libraries may take up (waits, clocks, threads, DPI, pointers, sockets,
# cryptography); a function added here is one more that is caught.
set -uo pipefail
objdump="$1"
shift

windows7_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll ntdll.dll ole32.dll oleaut32.dll rpcrt4.dll secur32.dll setupapi.dll shell32.dll shlwapi.dll
  user32.dll userenv.dll uxtheme.dll version.dll winmm.dll ws2_32.dll "
windows8_functions=" AddDllDirectory ClosePseudoConsole CopyFile2 CreateFile2 CreateFileMappingFromApp
  CreatePseudoConsole DeleteSynchronizationBarrier DiscardVirtualMemory EnterSynchronizationBarrier
  GetCurrentPackageFullName GetCurrentPackageId GetCurrentThreadStackLimits GetFirmwareType GetOverlappedResultEx
  GetPackageFamilyName GetProcessInformation GetProcessMitigationPolicy GetSystemCpuSetInformation
  GetSystemTimePreciseAsFileTime GetTempPath2A GetTempPath2W GetThreadDescription GetThreadInformation
  InitializeSynchronizationBarrier IsWow64Process2 MapViewOfFile3 MapViewOfFileFromApp OfferVirtualMemory
  PrefetchVirtualMemory QueryInterruptTime QueryInterruptTimePrecise QueryUnbiasedInterruptTimePrecise
  ReclaimVirtualMemory RemoveDllDirectory ResizePseudoConsole SetDefaultDllDirectories SetProcessInformation
  SetProcessMitigationPolicy SetThreadDescription SetThreadInformation SetThreadSelectedCpuSets VirtualAlloc2
  VirtualAllocFromApp WaitOnAddress WakeByAddressAll WakeByAddressSingle
  AdjustWindowRectExForDpi AreDpiAwarenessContextsEqual EnableMouseInPointer EnableNonClientDpiScaling
  GetAwarenessFromDpiAwarenessContext GetCurrentInputMessageSource GetDisplayAutoRotationPreferences
  GetDpiForSystem GetDpiForWindow GetDpiFromDpiAwarenessContext GetPointerFrameInfo GetPointerInfo
  GetPointerPenInfo GetPointerTouchInfo GetPointerType GetSystemDpiForProcess GetSystemMetricsForDpi
  GetThreadDpiAwarenessContext GetWindowDpiAwarenessContext InitializeTouchInjection InjectTouchInput
  IsMouseInPointerEnabled IsValidDpiAwarenessContext LogicalToPhysicalPointForPerMonitorDPI
  PhysicalToLogicalPointForPerMonitorDPI RegisterPointerInputTarget SetDialogControlDpiChangeBehavior
  SetDialogDpiChangeBehavior SetDisplayAutoRotationPreferences SetProcessDpiAwarenessContext
  SetThreadDpiAwarenessContext SystemParametersInfoForDpi UnregisterPointerInputTarget
  EventSetInformation GetAddrInfoExCancel GetAddrInfoExOverlappedResult ProcessSocketNotifications
  BCryptCreateMultiHash BCryptHash BCryptKeyDerivation BCryptProcessMultiOperations "

# One space between the names, and around them.
windows7_dlls=" $(echo $windows7_dlls) "
windows8_functions=" $(echo $windows8_functions) "

passed=0 failed=0
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*" >&2
}
for program in "$@"; do
  name="${program##*/}"
  # "DLL Name: KERNEL32.dll", then one line per function: vma, hint, name.
  imports="$("$objdump" -p "$program" |
    awk '/^\tDLL Name:/ { dll = tolower($3); next }
         /^\t[0-9a-f]+\t/ && dll != "" { print dll, $NF }
         /^$/ { }')" || { fail "$name: $objdump cannot read it"; continue; }
  # What was read is an import table: kernel32's functions are always there.
  if ! grep -q '^kernel32\.dll [A-Za-z]' <<<"$imports"; then
    fail "$name: no import of kernel32.dll read"
    continue
  fi
  bad=0
  while read -r dll function; do
    if [[ "$windows7_dlls" != *" $dll "* ]]; then
      fail "$name imports $function from $dll, which Windows 7 SP1 does not have"
      bad=1
    elif [[ "$windows8_functions" == *" $function "* ]]; then
      fail "$name imports $function from $dll, which came with Windows 8 or later"
      bad=1
    fi
  done <<<"$imports"
  [ "$bad" -eq 0 ] && passed=$((passed + 1))
  echo "$name: $(wc -l <<<"$imports") functions from $(cut -d' ' -f1 <<<"$imports" | sort -u | tr '\n' ' ')"
done
echo "Windows 7 imports: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
