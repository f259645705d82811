/*
 * Keeps an index into the check list and books each outcome in the tally under the entry last
 * begun, so NextFile must come before the Failed or Hashed that belongs to it.
 */
#include "hashing/check_run.h"

#include <cassert>
#include <cstring>

CCheckRun::CCheckRun(std::shared_ptr<const CCheckList> pList) : m_pList(std::move(pList))
{
    m_tally.SetUnreadableLines(m_pList->UnreadableLines(), m_pList->FirstUnreadableLines());
}

void CCheckRun::NextFile()
{
    ++m_iFile;
    assert(m_iFile <= m_pList->Size() && "no more files than the list holds are told of");
    // With the third file begun, entries 0 and 1 are done with.
    m_pList->PassBefore(m_iFile - 1, m_nPassed);
}

void CCheckRun::Failed(int nError)
{
    m_tally.Failed(m_pList->Name(m_iFile - 1), nError);
}

bool CCheckRun::Hashed(const unsigned char digest[16])
{
    if (memcmp(digest, m_pList->Digest(m_iFile - 1), 16) == 0)
    {
        m_tally.Matched();
        return true;
    }
    m_tally.Differs(m_pList->Name(m_iFile - 1));
    return false;
}

std::string CCheckRun::Text() const
{
    return m_tally.Text(m_pList->Names());
}
