// The multimedia timer and the process clock.
//
// One process-wide timer thread runs the callbacks of one-shot and periodic
// events, at 1 ms resolution, in the order of their due times (events due at the
// same time fire in the order they were set). timeGetTime reads the process
// clock in milliseconds.
//
// The clock has two modes. Real mode follows a monotonic clock. Virtual mode is
// driven by a host (the headless renderer, tests): time moves only when
// advanceVirtualClock is called, and every event whose due time has been reached
// has fired, in order, before that call returns. Switching modes keeps the
// reading continuous.
#pragma once

#include "platform/types.h"

namespace plat {

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;  // TIMERR_BASE + 1

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

KWM_PLATFORM_API DWORD timeGetTime();
KWM_PLATFORM_API MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
KWM_PLATFORM_API MMRESULT timeBeginPeriod(UINT period);
KWM_PLATFORM_API MMRESULT timeEndPeriod(UINT period);
// Returns the event id (never 0), or 0 when the event cannot be set: a delay of
// 0 or above wPeriodMax, no callback, or flags other than TIME_PERIODIC. A
// periodic event's period is its delay. The resolution is always 1 ms.
KWM_PLATFORM_API UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                                   UINT flags);
// After this returns the event's callback is not running and never runs again
// (unless called from inside that callback, which then finishes). So it must
// not be called while holding a lock that the callback takes. TIMERR_NOCANDO
// for an id that is not armed (a one-shot event is disarmed once its callback
// has returned).
KWM_PLATFORM_API MMRESULT timeKillEvent(UINT timerId);

// Clock control for hosts and tests.
KWM_PLATFORM_API void useVirtualClock(bool enabled);
KWM_PLATFORM_API bool isVirtualClock();
// Moves virtual time forward; fires every event now due, in order, on the timer
// thread, and returns when they have all run. The clock steps to each event's
// due time as it fires, so events that callbacks set and that fall due within
// the advance fire in it too. Calls from several threads run one after another.
// Does nothing in real mode, and nothing from a timer callback (the timer
// thread cannot wait for itself).
KWM_PLATFORM_API void advanceVirtualClock(DWORD milliseconds);
// Moves virtual time forward at once: the clock reads the new time before any
// event fires, and every event that falls due within the move then fires late,
// in order of due time, with the clock at the new time (a periodic event as
// often as its period fits). Returns when they have all run. Otherwise as
// advanceVirtualClock. A host uses it to show a moment without simulating the
// time before it: whatever the events start reads the new time.
KWM_PLATFORM_API void jumpVirtualClock(DWORD milliseconds);
// Due time of the earliest armed event, in timeGetTime units; false when none.
KWM_PLATFORM_API bool nextTimerDue(DWORD* due);
// Number of callbacks the timer thread has run since the process started.
KWM_PLATFORM_API uint64_t timerCallbacksRun();

}  // namespace plat
