// What has happened to the results since the window opened; the main window's
// m_nCopyState holds one of these. It moves once a result line is in the pane
// and when the Copy command copies, and the exit confirmation reads it: so it
// tells what the user has seen and copied, all on the window thread.
#pragma once

enum CopyState
{
    STATE_NOTHING_HASHED = 0,
    STATE_HASHED = 1,
    STATE_COPIED = 2,
    STATE_HASHED_AFTER_COPY = 3,
};

// The state after one more file's result line has been written.
inline int CopyStateAfterHash(int nState)
{
    return nState == STATE_COPIED || nState == STATE_HASHED_AFTER_COPY ? STATE_HASHED_AFTER_COPY
                                                                       : STATE_HASHED;
}
