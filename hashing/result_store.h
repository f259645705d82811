// The results the window has shown, kept beside the pane for checking and
// saving: record k is the pane's result line k. Each holds the digest and the
// real (stored) path of the file; folders are kept once and shared, names packed
// back to back, so a million results cost a few tens of megabytes.
//
// Window thread only: the dialog appends as each result line is shown, and
// its commands read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CResultStore
{
public:
    CResultStore();
    ~CResultStore();
    CResultStore(const CResultStore&) = delete;
    CResultStore& operator=(const CResultStore&) = delete;

    // path: the stored path, any bytes; kept exactly.
    void Append(const unsigned char digest[16], std::string_view path);
    size_t Size() const { return m_nRecords; }
    const unsigned char* Digest(size_t iRecord) const;
    // The stored path as it was appended.
    std::string Path(size_t iRecord) const;

    // Walks the records in order, much cheaper than Path for each: the path is
    // folder followed by name.
    using Visit = std::function<void(size_t iRecord, const unsigned char* pDigest,
                                     std::string_view folder, std::string_view name)>;
    void ForEach(const Visit& fnVisit) const;

    // Bytes held, spare capacity included, for the memory's accounting.
    size_t Bytes() const;

private:
    struct Block; // a run of records: their digests and their packed folders and names

    uint32_t FolderIndex(std::string_view folder);

    std::vector<std::unique_ptr<Block>> m_blocks;
    size_t m_nRecords = 0;
    std::deque<std::string> m_folders; // a deque, so the map's views stay put
    std::unordered_map<std::string_view, uint32_t> m_folderIndex;
    uint32_t m_iLastFolder = UINT32_MAX; // most results share the last one's folder
};
