// When the window may next carry out what other threads have queued: at most
// once a frame, so that a fast worker's thousands of lines reach the controls
// as a few coalesced operations and the window still shows progress every
// frame. A pass that costs more than half a frame (under Wine a rich edit
// repaints on each insertion) stretches the frame to twice its cost: the window
// then applies at most half its time, and fewer repaints carry more lines each.
// Up to a tenth of a second, so that the pane still catches up ten times a
// second and a pass stays short.
//
// Plain arithmetic on the times it is given, in milliseconds of a monotonic
// clock (not <chrono>'s types: that header holds a character the Windows
// build's execution character set lacks). One window thread uses it.
#pragma once

class FramePacer
{
public:
    static constexpr long long kFrame = 16;
    static constexpr long long kLongestFrame = 100;

    // How long from nNow until a pass may run; 0 when it may run now.
    long long Wait(long long nNow) const { return nNow >= m_nDue ? 0 : m_nDue - nNow; }
    // A pass starts: none may follow within a frame, also from inside it (a
    // message box in a pass runs the window's events).
    void Started(long long nStart) { m_nDue = nStart + kFrame; }
    // The pass that started at nStart has ended at nEnd.
    void Ended(long long nStart, long long nEnd);

private:
    long long m_nDue = 0;
};
