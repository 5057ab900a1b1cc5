#pragma once
// The framework's per-thread state.

class CWinThread;

namespace marvane::framework {

// The framework thread object of the calling thread; null on a thread the framework did not
// start.
CWinThread* CurrentWinThread();

// Releases the thread of an object being destroyed while the thread still waits at its start
// gate: the thread then ends without touching the object.
void AbandonThreadStart(CWinThread* thread);

// The code of the WM_QUIT that ended the calling thread's message loop in Run (0 before).
int LastQuitCode();
void SetLastQuitCode(int code);

} // namespace marvane::framework
