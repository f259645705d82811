/*
 * Hashes several files side by side by moving each file's pieces into its lane of the MD5 engine.
 * Add queues the files, AssignLanes seats them in free lanes, and Hash feeds the lanes, runs the
 * engine and collects digests, calling End as files finish. m_fed keeps a record of each lane's
 * piece until the engine has used it up, so a long piece can span several calls of Hash.
 */
#include "hashing/lane_hasher.h"

namespace
{
// Fed for an empty piece: the engine reads nothing from it.
const unsigned char kNothing = 0;
} // namespace

CLaneHasher::CLaneHasher()
{
    Md5LanesInit(&m_lanes);
}

void CLaneHasher::Add(WalkItem* pItem)
{
    m_waiting.push_back(pItem);
}

void CLaneHasher::End(int iLane, uint64_t& nFilesDone)
{
    m_pLaneItem[iLane]->bHashed = true;
    m_pLaneItem[iLane]->iLane = -1;
    m_pLaneItem[iLane] = nullptr;
    ++nFilesDone;
}

void CLaneHasher::AssignLanes()
{
    const int nLanes = Lanes();
    // The round with i equal to nLanes gives no lane; it only counts the nulls left at the front
    // after the last lane was filled. With one free lane and A, null, B waiting, A gets the lane,
    // the null is counted and B waits, so m_nLaned grows by two.
    for (int i = 0;; ++i)
    {
        // One that ended before its lane counts once the files before it have one.
        for (; !m_waiting.empty() && !m_waiting.front(); m_waiting.pop_front())
            ++m_nLaned;
        if (i == nLanes || m_waiting.empty())
            break;
        if (m_pLaneItem[i])
            continue;
        m_pLaneItem[i] = m_waiting.front();
        m_waiting.pop_front();
        m_pLaneItem[i]->iLane = i;
        Md5LanesStart(&m_lanes, i);
        ++m_nLaned;
    }
}

bool CLaneHasher::Hash(std::vector<unsigned char*>& done, uint64_t& nFilesDone)
{
    const int nLanes = Lanes();
    bool bAny = false;
    AssignLanes();
    for (int i = 0; i < nLanes; ++i)
    {
        WalkItem* pItem = m_pLaneItem[i];
        if (!pItem || m_bFed[i] || pItem->pieces.empty())
        {
            // A piece fed by an earlier call and not yet used up still needs the engine to run.
            bAny |= m_bFed[i];
            continue;
        }
        WalkItem::Piece piece = pItem->pieces.front();
        pItem->pieces.erase(pItem->pieces.begin());
        if (piece.bLast && pItem->nError != 0)
        {
            // A read failed: what was read of the file has no digest to give.
            if (piece.pData)
                done.push_back(piece.pData);
            Md5LanesStop(&m_lanes, i);
            End(i, nFilesDone);
            continue;
        }
        Md5LanesFeed(&m_lanes, i, piece.pData ? piece.pData : &kNothing, piece.nSize, piece.bLast);
        m_fed[i] = piece;
        m_bFed[i] = true;
        bAny = true;
    }
    // A call that only ended failed files also gives false, though nFilesDone and done may have
    // grown.
    if (!bAny)
        return false;

    uint32_t ready = Md5LanesRun(&m_lanes);
    for (int i = 0; i < nLanes; ++i)
    {
        if (!(ready & (uint32_t(1) << i)))
            continue;
        WalkItem* pItem = m_pLaneItem[i];
        const WalkItem::Piece& piece = m_fed[i];
        m_bFed[i] = false;
        pItem->nHashed += piece.nSize;
        if (piece.pData)
            done.push_back(piece.pData);
        if (piece.bLast)
        {
            Md5LanesDigest(&m_lanes, i, pItem->digest);
            Md5LanesStop(&m_lanes, i);
            End(i, nFilesDone);
        }
    }
    AssignLanes();
    return true;
}

void CLaneHasher::Drop(std::vector<unsigned char*>& done)
{
    for (int i = 0; i < kMd5LanesMax; ++i)
    {
        if (m_bFed[i] && m_fed[i].pData)
            done.push_back(m_fed[i].pData);
        m_bFed[i] = false;
        m_pLaneItem[i] = nullptr;
    }
    m_waiting.clear();
    Md5LanesInit(&m_lanes);
}
