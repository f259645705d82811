#include "hashing/result_store.h"

#include <cassert>
#include <cstring>

namespace
{
// Records per block: a block's digests are 64 KiB.
constexpr size_t kBlockRecords = 4096;
// Every kStride-th record's place in the packed bytes is kept; the rest are
// found by skipping at most kStride - 1 records.
constexpr size_t kStride = 16;

void PutNumber(std::string& out, uint64_t n)
{
    while (n >= 0x80)
    {
        out += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    out += static_cast<char>(n);
}

uint64_t GetNumber(const char*& p)
{
    uint64_t n = 0;
    for (int nShift = 0;; nShift += 7)
    {
        const auto c = static_cast<unsigned char>(*p++);
        n |= static_cast<uint64_t>(c & 0x7F) << nShift;
        if (c < 0x80)
            return n;
    }
}

// Where the folder ends: after the last '/' or '\'. A marked path (a '|' then
// four hex digits for each UTF-16 unit) ends its folder after the last unit
// that is a slash or backslash. Any place would do for keeping the path, since
// folder and name are joined back as they were; this one lets files share.
size_t FolderLength(std::string_view path)
{
    if (!path.empty() && path[0] == '|' && (path.size() - 1) % 4 == 0)
    {
        for (size_t i = path.size(); i >= 5; i -= 4)
        {
            std::string_view unit = path.substr(i - 4, 4);
            if (unit == "005c" || unit == "002f" || unit == "005C" || unit == "002F")
                return i;
        }
        return 0;
    }
    size_t nSlash = path.find_last_of("/\\");
    return nSlash == std::string_view::npos ? 0 : nSlash + 1;
}
} // namespace

struct CResultStore::Block
{
    unsigned char digests[kBlockRecords][16];
    uint32_t marks[kBlockRecords / kStride]; // where records 0, kStride, ... start
    // Each record: its folder's index and its name's length (7 bits a byte),
    // then the name.
    std::string packed;
    size_t nRecords = 0;

    // Record iRecord's folder and name.
    void Read(size_t iRecord, uint32_t& iFolder, std::string_view& name) const
    {
        const char* p = packed.data() + marks[iRecord / kStride];
        for (size_t i = iRecord - iRecord % kStride;; ++i)
        {
            iFolder = static_cast<uint32_t>(GetNumber(p));
            const size_t nLength = GetNumber(p);
            if (i == iRecord)
            {
                name = std::string_view(p, nLength);
                return;
            }
            p += nLength;
        }
    }
};

CResultStore::CResultStore() = default;
CResultStore::~CResultStore() = default;

uint32_t CResultStore::FolderIndex(std::string_view folder)
{
    if (m_iLastFolder != UINT32_MAX && m_folders[m_iLastFolder] == folder)
        return m_iLastFolder;
    auto found = m_folderIndex.find(folder);
    if (found != m_folderIndex.end())
        return m_iLastFolder = found->second;
    m_folders.emplace_back(folder);
    m_iLastFolder = static_cast<uint32_t>(m_folders.size() - 1);
    m_folderIndex.emplace(m_folders.back(), m_iLastFolder);
    return m_iLastFolder;
}

void CResultStore::Append(const unsigned char digest[16], std::string_view path)
{
    if (m_blocks.empty() || m_blocks.back()->nRecords == kBlockRecords)
    {
        // A full block's names will not grow again: give back what doubling left.
        if (!m_blocks.empty())
            m_blocks.back()->packed.shrink_to_fit();
        m_blocks.push_back(std::make_unique<Block>());
    }
    Block& block = *m_blocks.back();
    const size_t nFolder = FolderLength(path);
    const uint32_t iFolder = FolderIndex(path.substr(0, nFolder));
    std::string_view name = path.substr(nFolder);

    if (block.nRecords % kStride == 0)
    {
        assert(block.packed.size() <= UINT32_MAX && "a block's names fit 4 GiB");
        block.marks[block.nRecords / kStride] = static_cast<uint32_t>(block.packed.size());
    }
    memcpy(block.digests[block.nRecords], digest, 16);
    PutNumber(block.packed, iFolder);
    PutNumber(block.packed, name.size());
    block.packed.append(name);
    ++block.nRecords;
    ++m_nRecords;
}

const unsigned char* CResultStore::Digest(size_t iRecord) const
{
    assert(iRecord < m_nRecords && "a record that was appended");
    return m_blocks[iRecord / kBlockRecords]->digests[iRecord % kBlockRecords];
}

std::string CResultStore::Path(size_t iRecord) const
{
    assert(iRecord < m_nRecords && "a record that was appended");
    uint32_t iFolder;
    std::string_view name;
    m_blocks[iRecord / kBlockRecords]->Read(iRecord % kBlockRecords, iFolder, name);
    std::string path = m_folders[iFolder];
    path += name;
    return path;
}

void CResultStore::ForEach(const Visit& fnVisit) const
{
    size_t iRecord = 0;
    for (const auto& pBlock : m_blocks)
    {
        const char* p = pBlock->packed.data();
        for (size_t i = 0; i < pBlock->nRecords; ++i, ++iRecord)
        {
            const auto iFolder = static_cast<uint32_t>(GetNumber(p));
            const size_t nLength = GetNumber(p);
            fnVisit(iRecord, pBlock->digests[i], m_folders[iFolder], std::string_view(p, nLength));
            p += nLength;
        }
    }
}

size_t CResultStore::Bytes() const
{
    size_t nBytes = sizeof *this + m_blocks.capacity() * sizeof m_blocks[0];
    for (const auto& pBlock : m_blocks)
        nBytes += sizeof(Block) + pBlock->packed.capacity();
    for (const std::string& folder : m_folders)
    {
        // A short folder lives inside the string itself.
        const auto* pObject = reinterpret_cast<const char*>(&folder);
        const bool bInside = folder.data() >= pObject && folder.data() < pObject + sizeof folder;
        nBytes += sizeof folder + (bInside ? 0 : folder.capacity() + 1);
    }
    // The map: a bucket pointer each, and a node per folder of its key, value and link.
    nBytes +=
        m_folderIndex.bucket_count() * sizeof(void*) +
        m_folderIndex.size() * (sizeof(void*) + sizeof(std::string_view) + 8 + sizeof(size_t));
    return nBytes;
}
