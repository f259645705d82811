#include "framework/frame_pacer.h"

#include <algorithm>

void FramePacer::Ended(long long nStart, long long nEnd)
{
    m_nDue = nStart + std::clamp(2 * (nEnd - nStart), kFrame, kLongestFrame);
}
